// Desktop entry launchers stand in for shell links.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/posix/desktop_entry_posix.h"
#include "platform/posix/os_error_posix.h"
#include "platform/shortcuts.h"

namespace corvane::platform {
namespace {

// Far above any launcher a desktop writes; a bigger file is not one.
constexpr std::uint64_t kEntryLimit = 64 * 1024;

OsError step_failed(const char* step, const std::string& path, int code) {
  OsError error = posix::os_error(step, path, code);
  error.message = std::string(step) + " failed (" + std::strerror(code) + ")";
  return error;
}

Result<void> write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(step_failed("writing the shortcut", path, errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Flushed before the caller moves it into place, so that a power cut never
// leaves a launcher that reads as someone else's and so stays for good.
Result<void> write_and_flush(int fd, std::string_view text, const std::string& path) {
  auto written = write_all(fd, text, path);
  if (written && ::fsync(fd) != 0) {
    written = std::unexpected(step_failed("saving the shortcut", path, errno));
  }
  if (::close(fd) != 0 && written) {
    written = std::unexpected(step_failed("saving the shortcut", path, errno));
  }
  return written;
}

}  // namespace

Result<void> write_shortcut(const Shortcut& shortcut) {
  const std::string text = posix::desktop_entry_text({.name = shortcut.description,
                                                      .program = shortcut.target,
                                                      .working_dir = shortcut.working_dir,
                                                      .icon = shortcut.icon});
  const int fd =
      ::open(shortcut.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
  if (fd < 0) return std::unexpected(step_failed("creating the shortcut", shortcut.path, errno));
  auto written = write_and_flush(fd, text, shortcut.path);
  if (!written) ::unlink(shortcut.path.c_str());
  return written;
}

Result<std::string> shortcut_target(const std::string& path) {
  auto text = read_file(path, kEntryLimit);
  if (!text) return std::unexpected(text.error());
  auto program = posix::desktop_entry_program(*text);
  if (!program) {
    OsError error = posix::os_error("read the shortcut", path, EINVAL);
    error.message = "not a desktop entry that starts a program";
    return std::unexpected(error);
  }
  return *program;
}

}  // namespace corvane::platform
