// A lock that other processes respect as well as other threads: the window
// and a headless call beside it change the same files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.h"

namespace corvane::platform {

// Held from `lock_file` until it is destroyed. The operating system drops it
// with the process, so a launcher that dies holding it blocks no one.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  friend Result<FileLock> lock_file(const std::string& path);
  friend Result<std::optional<FileLock>> try_lock_file(const std::string& path);
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();

  std::intptr_t handle_ = -1;
};

// Creates the lock file when missing (never through a link in its last
// component) and waits until no one else holds it.
Result<FileLock> lock_file(const std::string& path);

// The same without waiting: none when someone else (another process, or
// another lock on the same file in this one) holds it.
Result<std::optional<FileLock>> try_lock_file(const std::string& path);

}  // namespace corvane::platform
