/*
 * Reads, writes and flushes regular files through POSIX descriptors. Each file object owns a
 * handle whose destructor closes the descriptor, so an early return while opening leaves nothing
 * open. The type is checked on the descriptor already opened rather than by a second look at the
 * path. Reads and writes share the descriptor's position, which seeking moves. The destructor
 * drops any error from closing, so a caller who needs to hear of one closes an output file
 * explicitly.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_io.h"
#include "platform/posix/os_error_posix.h"

namespace corvane::platform {

using posix::os_error;

struct InputFile::Handle {
  int fd = -1;
  std::uint64_t size = 0;
  std::string path;
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;
InputFile::~InputFile() = default;

Result<InputFile> InputFile::open(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  auto handle = std::make_unique<Handle>();
  handle->path = path;
  // O_NOFOLLOW makes a link in the last component fail; links in the folders above are still
  // followed.
  handle->fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle->fd < 0) return std::unexpected(os_error("open", path, errno));
  struct stat st {};
  if (::fstat(handle->fd, &st) != 0) return std::unexpected(os_error("stat", path, errno));
  // fstat succeeded and left no error to report, so EINVAL stands in for "not a regular file".
  if (!S_ISREG(st.st_mode)) return std::unexpected(os_error("open", path, EINVAL));
  // The size as it was at opening; later growth does not show in it.
  handle->size = static_cast<std::uint64_t>(st.st_size);
  return InputFile(std::move(handle));
}

Result<std::size_t> InputFile::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(handle_->fd, buffer, size);
    // Zero means the end of the file, and a count below the size asked for is passed on as it is.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(os_error("read", handle_->path, errno));
  }
}

std::uint64_t InputFile::size() const { return handle_->size; }

Result<void> InputFile::seek(std::uint64_t offset) {
  if (::lseek(handle_->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return std::unexpected(os_error("seek", handle_->path, errno));
  }
  return {};
}

struct OutputFile::Handle {
  int fd = -1;
  std::string path;
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }
};

OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

Result<OutputFile> OutputFile::open(const std::string& path) {
  auto handle = std::make_unique<Handle>();
  handle->path = path;
  // Without O_TRUNC existing content stays until it is overwritten or resized, and writing starts
  // at offset 0. The mode applies only to a newly created file, less the umask.
  handle->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (handle->fd < 0) return std::unexpected(os_error("open", path, errno));
  struct stat st {};
  if (::fstat(handle->fd, &st) != 0) return std::unexpected(os_error("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(os_error("open", path, EINVAL));
  // Regular files never block; blocking writes keep write() whole.
  const int flags = ::fcntl(handle->fd, F_GETFL);
  if (flags < 0 || ::fcntl(handle->fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(os_error("open", path, errno));
  }
  return OutputFile(std::move(handle));
}

Result<void> OutputFile::resize(std::uint64_t size) {
  // The position does not move with the length; bytes added by growing read as zero.
  if (::ftruncate(handle_->fd, static_cast<off_t>(size)) != 0) {
    return std::unexpected(os_error("truncate", handle_->path, errno));
  }
  return {};
}

Result<void> OutputFile::seek(std::uint64_t offset) {
  if (::lseek(handle_->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return std::unexpected(os_error("seek", handle_->path, errno));
  }
  return {};
}

Result<std::size_t> OutputFile::read_some(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(handle_->fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(os_error("read", handle_->path, errno));
  }
}

Result<void> OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // The system may take fewer bytes than offered: if 4 of 10 are written, the next turn offers
    // the remaining 6.
    const ssize_t n = ::write(handle_->fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error("write", handle_->path, errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> OutputFile::sync() {
  // Waits for the data and the metadata needed to read it back, such as the length, but not for
  // timestamps.
  if (::fdatasync(handle_->fd) != 0) return std::unexpected(os_error("fsync", handle_->path, errno));
  return {};
}

Result<void> OutputFile::make_executable() {
  struct stat st {};
  if (::fstat(handle_->fd, &st) != 0) return std::unexpected(os_error("stat", handle_->path, errno));
  // Execute wherever read is allowed, as a program installed by hand would be.
  const mode_t mode = (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2);
  // The read bits shifted right by two are the execute bits: 0644 gives 0111 and so 0755, while
  // 0600 becomes 0700.
  if (::fchmod(handle_->fd, mode) != 0) return std::unexpected(os_error("chmod", handle_->path, errno));
  return {};
}

Result<std::uint64_t> OutputFile::length() {
  struct stat st {};
  if (::fstat(handle_->fd, &st) != 0) return std::unexpected(os_error("stat", handle_->path, errno));
  return static_cast<std::uint64_t>(st.st_size);
}

Result<void> OutputFile::close() {
  // The descriptor is given up before closing, so neither a second call nor the destructor closes
  // the same number again, even after a failure. Reading, writing or seeking afterwards fails, as
  // the handle then holds -1.
  const int fd = std::exchange(handle_->fd, -1);
  if (fd >= 0 && ::close(fd) != 0) return std::unexpected(os_error("close", handle_->path, errno));
  return {};
}

Result<void> sync_all(std::span<OutputFile> files) {
  if (files.empty()) return {};
  // One call flushes the whole file system that holds the first file, so the others must lie on it
  // too. Only if that fails are the files synced one by one, stopping at the first error.
  if (::syncfs(files.front().handle_->fd) == 0) return {};
  for (OutputFile& file : files) {
    if (auto synced = file.sync(); !synced) return synced;
  }
  return {};
}

Result<void> write_small_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK |
                                          O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(os_error("open", path, errno));
  struct stat st {};
  Result<void> result;
  if (::fstat(fd, &st) != 0) {
    result = std::unexpected(os_error("stat", path, errno));
  } else if (!S_ISREG(st.st_mode)) {
    result = std::unexpected(os_error("open", path, EINVAL));
  }
  // A failed check above skips the loop and a failed write ends it; both still reach the close
  // below.
  while (result && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = std::unexpected(os_error("write", path, errno));
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // The earliest error is kept: a failing close is reported only when nothing went wrong before
  // it.
  if (::close(fd) != 0 && result) result = std::unexpected(os_error("close", path, errno));
  return result;
}

}  // namespace corvane::platform
