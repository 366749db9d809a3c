#include <windows.h>

#include <utility>

#include "platform/file_lock.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {

void FileLock::release() {
  if (handle_ == -1) return;
  const auto file = reinterpret_cast<HANDLE>(handle_);
  // Unlocked at once; a lock left to the handle's closing may linger a moment.
  OVERLAPPED whole{};
  UnlockFileEx(file, 0, 1, 0, &whole);
  CloseHandle(file);
  handle_ = -1;
}

namespace {

// Shared for reading, writing and deleting: the lock is the byte range, not
// the open, so a second opener waits in LockFileEx instead of failing here.
Result<HANDLE> open_lock_file(const std::string& path) {
  const HANDLE file =
      CreateFileW(win32::to_wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error("open", path));
  return file;
}

}  // namespace

Result<FileLock> lock_file(const std::string& path) {
  auto file = open_lock_file(path);
  if (!file) return std::unexpected(file.error());
  FileLock lock(reinterpret_cast<std::intptr_t>(*file));
  OVERLAPPED whole{};
  if (!LockFileEx(*file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    return std::unexpected(win32::last_error("lock", path));
  }
  return lock;
}

Result<std::optional<FileLock>> try_lock_file(const std::string& path) {
  auto file = open_lock_file(path);
  if (!file) return std::unexpected(file.error());
  FileLock lock(reinterpret_cast<std::intptr_t>(*file));
  OVERLAPPED whole{};
  if (!LockFileEx(*file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
    if (GetLastError() == ERROR_LOCK_VIOLATION) return std::nullopt;
    return std::unexpected(win32::last_error("lock", path));
  }
  return std::optional<FileLock>(std::move(lock));
}

}  // namespace corvane::platform
