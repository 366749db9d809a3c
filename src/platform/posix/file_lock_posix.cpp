#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_lock.h"
#include "platform/posix/os_error_posix.h"

namespace corvane::platform {

void FileLock::release() {
  // Closing the only descriptor of the open file drops its flock.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

namespace {

// flock, not fcntl locks: those belong to the process, so two threads would
// not exclude each other, and closing any descriptor of the file drops them.
Result<int> open_lock_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::unexpected(posix::os_error("open", path, errno));
  return fd;
}

}  // namespace

Result<FileLock> lock_file(const std::string& path) {
  auto fd = open_lock_file(path);
  if (!fd) return std::unexpected(fd.error());
  FileLock lock(*fd);
  while (::flock(*fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(posix::os_error("lock", path, errno));
  }
  return lock;
}

Result<std::optional<FileLock>> try_lock_file(const std::string& path) {
  auto fd = open_lock_file(path);
  if (!fd) return std::unexpected(fd.error());
  FileLock lock(*fd);
  while (::flock(*fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return std::unexpected(posix::os_error("lock", path, errno));
  }
  return std::optional<FileLock>(std::move(lock));
}

}  // namespace corvane::platform
