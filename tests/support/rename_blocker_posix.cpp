/*
 * Holds the file by setting its immutable flag when running as root, or else by making its parent
 * folder 0555, and keeps in state_ which of the two release() has to undo.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/rename_blocker.h"

namespace corvane::test {
namespace {

constexpr long long kImmutable = 1;
constexpr long long kFolderReadOnly = 2;

bool set_immutable(const std::filesystem::path& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The flags are read first so that the file's other attributes survive the write.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

}  // namespace

RenameBlocker::RenameBlocker(const std::filesystem::path& file) : file_(file) {
  if (::geteuid() == 0 && set_immutable(file_, true)) {
    state_ = kImmutable;
  } else if (::chmod(file_.parent_path().c_str(), 0555) == 0) {
    state_ = kFolderReadOnly;
  }
}

RenameBlocker::~RenameBlocker() {
  release();
}

void RenameBlocker::release() {
  if (state_ == kImmutable) set_immutable(file_, false);
  if (state_ == kFolderReadOnly) ::chmod(file_.parent_path().c_str(), 0755);
  // Makes a second call, such as the destructor's after an early release, do nothing.
  state_ = -1;
}

}  // namespace corvane::test
