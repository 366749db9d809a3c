/*
 * Works on the entries of a folder held open by descriptor, so the calls keep reaching that same
 * folder even if its path is renamed or replaced. OpenFolder::open starts from a path, and
 * open_folder steps from there one level at a time without following links. Methods that take a
 * name pass it through one_name before the system call. The stored path serves for error texts and
 * for the paths of subfolders, not for reaching entries, so it can be out of date while the
 * descriptor still works.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/open_folder.h"
#include "platform/path.h"
#include "platform/posix/entry_posix.h"
#include "platform/posix/os_error_posix.h"

namespace corvane::platform {

// Owns the descriptor and closes it once, hence no copies. It expects a valid one; opened()
// filters out failures before a Handle is made.
struct OpenFolder::Handle {
  explicit Handle(int descriptor) : fd(descriptor) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { ::close(fd); }
  int fd;
};

namespace {

using posix::os_error;

// O_NOFOLLOW rejects a link at the last component, and O_DIRECTORY anything else that is not a
// folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

OsError refused(const std::string& op, const std::string& path, int code, std::string why) {
  OsError error = os_error(op, path, code);
  error.message = std::move(why);
  return error;
}

// A name inside the folder: anything else would lead the call through other
// folders, or out of this one.
Result<std::string> one_name(std::string_view name, const std::string& shown) {
  // "a/b" and ".." are refused, while "a..b" is an ordinary name and passes. The result is a
  // std::string because system calls need the closing zero, which a string_view does not promise.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return std::unexpected(refused("open", shown, EINVAL, "not a name inside its folder"));
  }
  return std::string(name);
}

// The descriptor an open of a folder answered, or what went wrong.
Result<int> opened(int fd, const std::string& path) {
  // Reads errno from the open made in the caller's argument, so nothing that might change errno
  // may come between the two.
  if (fd >= 0) return fd;
  if (errno == ELOOP) return std::unexpected(refused("open", path, ELOOP, "a link, not a folder"));
  return std::unexpected(os_error("open", path, errno));
}

}  // namespace

OpenFolder::OpenFolder(std::unique_ptr<Handle> handle, std::string path)
    : handle_(std::move(handle)), path_(std::move(path)) {}
// Defaulted here, where Handle is complete, because unique_ptr needs the full type to delete it. A
// moved-from folder has a null handle_, and methods that use the descriptor must not be called on
// it.
OpenFolder::OpenFolder(OpenFolder&&) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&&) noexcept = default;
OpenFolder::~OpenFolder() = default;

Result<OpenFolder> OpenFolder::open(const std::string& path) {
  auto fd = opened(::open(path.c_str(), kFolderFlags), path);
  if (!fd) return std::unexpected(fd.error());
  return OpenFolder(std::make_unique<Handle>(*fd), path);
}

std::string OpenFolder::path_of(std::string_view name) const {
  return join_path(path_, name);
}

// The new folder has its own descriptor and stays usable after this one is destroyed.
Result<OpenFolder> OpenFolder::open_folder(std::string_view name) const {
  const std::string shown = path_of(name);
  auto checked = one_name(name, shown);
  if (!checked) return std::unexpected(checked.error());
  auto fd = opened(::openat(handle_->fd, checked->c_str(), kFolderFlags), shown);
  if (!fd) return std::unexpected(fd.error());
  return OpenFolder(std::make_unique<Handle>(*fd), shown);
}

Result<Metadata> OpenFolder::metadata(std::string_view name) const {
  const std::string shown = path_of(name);
  auto checked = one_name(name, shown);
  if (!checked) return std::unexpected(checked.error());
  struct stat info {};
  // Describes a link itself instead of its target.
  if (::fstatat(handle_->fd, checked->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(os_error("stat", shown, errno));
  }
  return posix::metadata_of(info);
}

Result<std::vector<std::string>> OpenFolder::names() const {
  // A descriptor of its own: reading a folder moves the descriptor's position.
  const int fd = ::openat(handle_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error("list folder", path_, errno));
  // The raw descriptor is passed on to names_in and not closed here.
  return posix::names_in(fd, path_);
}

Result<void> OpenFolder::create_folder(std::string_view name) const {
  const std::string shown = path_of(name);
  auto checked = one_name(name, shown);
  if (!checked) return std::unexpected(checked.error());
  // The umask narrows 0777. An existing entry is an error here, reported with already_exists set.
  if (::mkdirat(handle_->fd, checked->c_str(), 0777) != 0) {
    return std::unexpected(os_error("create folder", shown, errno));
  }
  return {};
}

Result<void> OpenFolder::remove_file(std::string_view name) const {
  const std::string shown = path_of(name);
  auto checked = one_name(name, shown);
  if (!checked) return std::unexpected(checked.error());
  // Without AT_REMOVEDIR, unlinkat refuses folders; a link is removed itself and its target stays.
  if (::unlinkat(handle_->fd, checked->c_str(), 0) != 0) {
    return std::unexpected(os_error("delete", shown, errno));
  }
  return {};
}

// Removes only an empty folder; one with entries left gives an error.
Result<void> OpenFolder::remove_folder(std::string_view name) const {
  const std::string shown = path_of(name);
  auto checked = one_name(name, shown);
  if (!checked) return std::unexpected(checked.error());
  // A link is no folder: unlinkat refuses it here with ENOTDIR.
  if (::unlinkat(handle_->fd, checked->c_str(), AT_REMOVEDIR) != 0) {
    return std::unexpected(os_error("delete folder", shown, errno));
  }
  return {};
}

Result<void> OpenFolder::clear_read_only(std::string_view name) const {
  const std::string shown = path_of(name);
  auto checked = one_name(name, shown);
  if (!checked) return std::unexpected(checked.error());
  // The mode is changed on the opened entry, so a link put at the name fails
  // the open instead of passing the change on.
  const int fd =
      ::openat(handle_->fd, checked->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error("clear read-only", shown, errno));
  struct stat info {};
  // fchmod runs only if fstat filled in the mode. The owner's write bit is added to the others, so
  // 0555 becomes 0755.
  const bool changed = ::fstat(fd, &info) == 0 && ::fchmod(fd, (info.st_mode & 07777) | S_IWUSR) == 0;
  // Saved before close, which may overwrite errno.
  const int code = errno;
  ::close(fd);
  if (!changed) return std::unexpected(os_error("clear read-only", shown, code));
  return {};
}

// Flushes the folder's own entries, which makes names created, renamed or removed in it durable;
// the content of its files needs a flush of its own.
Result<void> OpenFolder::sync() const {
  if (::fsync(handle_->fd) != 0) return std::unexpected(os_error("fsync", path_, errno));
  return {};
}

// Moves an entry between two open folders, or within one, and never replaces an existing target.
// Apart from a bad target name, errors show the source path.
Result<void> rename_at(const OpenFolder& from, std::string_view from_name, const OpenFolder& to,
                       std::string_view to_name) {
  const std::string shown = from.path_of(from_name);
  auto source = one_name(from_name, shown);
  if (!source) return std::unexpected(source.error());
  auto target = one_name(to_name, to.path_of(to_name));
  if (!target) return std::unexpected(target.error());
  const int from_fd = from.handle_->fd;
  const int to_fd = to.handle_->fd;
  if (::renameat2(from_fd, source->c_str(), to_fd, target->c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  // EINVAL and ENOSYS lead to the link fallback; EEXIST and the rest are final.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(os_error("rename", shown, errno));
  // File systems without RENAME_NOREPLACE: a hard link refuses an existing name just as firmly.
  if (::linkat(from_fd, source->c_str(), to_fd, target->c_str(), 0) != 0) {
    return std::unexpected(os_error("rename", shown, errno));
  }
  // Until this succeeds the file has both names. On failure the new name is removed again, with
  // the first error kept for the report.
  if (::unlinkat(from_fd, source->c_str(), 0) != 0) {
    const int code = errno;
    ::unlinkat(to_fd, target->c_str(), 0);
    return std::unexpected(os_error("rename", shown, code));
  }
  return {};
}

}  // namespace corvane::platform
