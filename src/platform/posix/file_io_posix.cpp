#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  handle->fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle->fd < 0) return std::unexpected(os_error("open", path, errno));
  struct stat st {};
  if (::fstat(handle->fd, &st) != 0) return std::unexpected(os_error("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(os_error("open", path, EINVAL));
  handle->size = static_cast<std::uint64_t>(st.st_size);
  return InputFile(std::move(handle));
}

Result<std::size_t> InputFile::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(handle_->fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(os_error("read", handle_->path, errno));
  }
}

std::uint64_t InputFile::size() const { return handle_->size; }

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
  while (result && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = std::unexpected(os_error("write", path, errno));
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && result) result = std::unexpected(os_error("close", path, errno));
  return result;
}

}  // namespace corvane::platform
