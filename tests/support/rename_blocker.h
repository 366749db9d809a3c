// Keeps a file where it is for the life of the object, as the world outside
// the launcher sometimes does: on Windows another program holds it open
// without sharing deletion; on POSIX the file may not be changed (immutable
// for root, which permissions do not stop; otherwise a read-only folder).
#pragma once

#include <filesystem>

namespace corvane::test {

class RenameBlocker {
 public:
  explicit RenameBlocker(const std::filesystem::path& file);
  ~RenameBlocker();
  RenameBlocker(const RenameBlocker&) = delete;
  RenameBlocker& operator=(const RenameBlocker&) = delete;

  // Ends the hold early.
  void release();

 private:
  std::filesystem::path file_;
  long long state_ = -1;
};

}  // namespace corvane::test
