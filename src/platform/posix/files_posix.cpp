/*
 * Reads, writes, renames and inspects files and folders through Linux system calls, with os_error
 * turning errno into the returned error. Reads open through open_regular, which judges the opened
 * handle rather than the path, and then run read_capped or the loop in read_file_tail. An atomic
 * write passes through create_temp, write_all, fsync, close, rename_path and sync_folder, and that
 * order is what makes the result durable. Fd closes the descriptors it owns on early returns,
 * after the error has already captured errno. The functions share no state beyond the file system
 * itself.
 */
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/posix/entry_posix.h"
#include "platform/posix/os_error_posix.h"

namespace corvane::platform {
namespace {

using posix::names_in;
using posix::os_error;

// Sole owner of a descriptor, with -1 meaning none. Moving empties the source, so two objects
// never close the same number, which the system may have given to another file by then.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&&) = delete;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Hands the descriptor to the caller, who must close it; the destructor then finds -1 and does
  // nothing.
  int release() { return std::exchange(fd_, -1); }
  // Closing can report a write-back failure, so callers that wrote check it.
  int close() {
    const int rc = ::close(fd_);
    // Linux frees the descriptor even when close reports an error, so it is forgotten either way
    // and the destructor does not close it again.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Loops because write may take only part of the data: if 4096 of 10000 bytes go out, the next
// round offers the remaining 5904. A signal that interrupts before anything was written just
// repeats the call. Empty input succeeds without a write.
Result<void> write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error("write", path, errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// The kernel checks for the name and renames in one step, so a file created at the target
// meanwhile is not overwritten. Testing for the name first would leave a gap between test and
// rename.
Result<void> rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // Only these two codes suggest that the flag or the call is unsupported; others, such as EEXIST,
  // are real answers and must not reach the fallback.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(os_error("rename", from, errno));
  // File systems without RENAME_NOREPLACE: a hard link refuses an existing name just as firmly.
  if (::link(from.c_str(), to.c_str()) != 0)
    return std::unexpected(os_error("rename", from, errno));
  // After the link the file has both names. If the old one cannot be removed, the new one is taken
  // back, and errno is saved first because that second unlink may overwrite it.
  if (::unlink(from.c_str()) != 0) {
    const int code = errno;
    ::unlink(to.c_str());
    return std::unexpected(os_error("rename", from, code));
  }
  return {};
}

// Keeps the code, and the flags os_error derives from it, but replaces the system's text with a
// more precise reason.
OsError refused(const std::string& op, const std::string& path, int code, std::string why) {
  OsError error = os_error(op, path, code);
  error.message = std::move(why);
  return error;
}

// Concerns a link at the last component of the path only; O_NOFOLLOW does not stop links among the
// parent folders.
enum class Links { Refuse, Follow };

// O_NONBLOCK keeps a FIFO without a writer from holding the open (and the
// reads) forever; only a regular file gets past the check on the handle, and
// for regular files the flag changes nothing.
Result<Fd> open_regular(const std::string& path, Links links) {
  const int flags =
      O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
  Fd fd(::open(path.c_str(), flags));
  if (!fd.ok()) {
    if (errno == ELOOP && links == Links::Refuse)
      return std::unexpected(refused("open", path, ELOOP, "a link, not a file"));
    return std::unexpected(os_error("open", path, errno));
  }
  struct stat info {};
  // fstat asks about the opened file itself, so swapping the path afterwards cannot change what
  // was checked.
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error("stat", path, errno));
  // Opening a folder read-only succeeds on Linux, so it has to be turned away here.
  if (S_ISDIR(info.st_mode)) return std::unexpected(os_error("open", path, EISDIR));
  if (!S_ISREG(info.st_mode))
    return std::unexpected(refused("open", path, EINVAL, "not a regular file"));
  return fd;
}

// Up to `limit` bytes from the handle's position to the end; more fails. A
// file may be longer than its size said when it was opened (or, in /proc,
// say 0), so the cap is kept while reading rather than judged up front.
Result<std::string> read_capped(int fd, const std::string& path, std::uint64_t limit) {
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error("read", path, errno));
    if (n == 0) return content;
    // Checked before appending, so content never exceeds the limit. A file of exactly `limit`
    // bytes passes: with a limit of 10, ten bytes are returned and an eleventh gives EFBIG.
    if (content.size() + static_cast<size_t>(n) > limit) {
      return std::unexpected(
          refused("read", path, EFBIG, "larger than " + std::to_string(limit) + " bytes"));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

Result<std::string> read_regular(const std::string& path, std::uint64_t limit, Links links) {
  auto fd = open_regular(path, links);
  if (!fd) return std::unexpected(fd.error());
  return read_capped(fd->get(), path, limit);
}

// The temporary file is always made anew (O_EXCL): an old one, or a hard
// link planted at its name, would be written through into another file and
// keep that file's permissions. A private one has its mode checked on the
// handle too.
Result<Fd> create_temp(const std::string& temp, Access access) {
  // Clears a leftover from an earlier run, which would make O_EXCL fail. A missing file is the
  // normal case.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(os_error("delete", temp, errno));
  if (access == Access::Default) {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.ok()) return std::unexpected(os_error("create", temp, errno));
    return fd;
  }
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.ok()) return std::unexpected(os_error("create", temp, errno));
  struct stat info {};
  // The mode given to open is narrowed by the umask, while fchmod sets it exactly. It is then read
  // back, since a file system may not keep the mode it was given.
  if (::fchmod(fd.get(), 0600) != 0 || ::fstat(fd.get(), &info) != 0)
    return std::unexpected(os_error("set permissions", temp, errno));
  // The mask covers the group and other bits: 0644 leaves 044 and is refused, 0600 leaves 0. This
  // happens before any content is written.
  if ((info.st_mode & 077) != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(refused("set permissions", temp, EPERM, "cannot be made owner-only"));
  }
  return fd;
}

}  // namespace

// With Replace::Yes an existing target file is swapped in one step, so a reader opening that name
// gets either the old file or the new one.
Result<void> rename_path(const std::string& from, const std::string& to, Replace replace) {
  if (replace == Replace::No) return rename_no_replace(from, to);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return std::unexpected(os_error("rename", from, errno));
  }
  return {};
}

// For "/a/b/c" this tries "/a", "/a/b" and then the full path; the search starts at 1 to skip the
// root's slash.
Result<void> create_folders(const std::string& path) {
  // Parents that exist or cannot be made are passed over; the final check says what went wrong.
  for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
    ::mkdir(path.substr(0, end).c_str(), 0777);
  }
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    return std::unexpected(os_error("create folder", path, errno));
  }
  // EEXIST also comes back for a plain file, so the type is checked. stat follows links, which
  // lets a link to a folder count as one.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::unexpected(os_error("create folder", path, errno));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(os_error("create folder", path, ENOTDIR));
  return {};
}

Result<std::string> read_file(const std::string& path, std::uint64_t limit) {
  return read_regular(path, limit, Links::Refuse);
}

Result<std::string> read_file_following_links(const std::string& path, std::uint64_t limit) {
  return read_regular(path, limit, Links::Follow);
}

// Returns the last `size` bytes and the offset they start at: 100 bytes with a size of 30 give
// offset 70, while a file of 20 bytes is read whole from offset 0.
Result<FileTail> read_file_tail(const std::string& path, std::uint64_t size) {
  auto fd = open_regular(path, Links::Refuse);
  if (!fd) return std::unexpected(fd.error());
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return std::unexpected(os_error("stat", path, errno));
  const auto length = static_cast<std::uint64_t>(info.st_size);
  FileTail tail;
  tail.offset = length > size ? length - size : 0;
  if (::lseek(fd->get(), static_cast<off_t>(tail.offset), SEEK_SET) < 0)
    return std::unexpected(os_error("seek", path, errno));
  // A file that grows meanwhile is read no further than `size` bytes.
  char buffer[64 * 1024];
  while (tail.bytes.size() < size) {
    const size_t want = std::min<std::uint64_t>(sizeof buffer, size - tail.bytes.size());
    const ssize_t n = ::read(fd->get(), buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error("read", path, errno));
    // The file may have shrunk since fstat, so fewer bytes than expected is not an error.
    if (n == 0) break;
    tail.bytes.append(buffer, static_cast<size_t>(n));
  }
  return tail;
}

// Both paths must be on the same file system, or the rename fails. Writers running at once need
// different temp names, because create_temp deletes what it finds there.
Result<void> write_file_atomic(const std::string& target, const std::string& temp,
                               std::string_view bytes, Access access) {
  auto created = create_temp(temp, access);
  if (!created) return std::unexpected(created.error());
  Fd& fd = *created;
  auto written = write_all(fd.get(), bytes, temp);
  // The data is flushed before the rename; otherwise a crash could leave the target name on a file
  // whose content never reached the disk. Each later step runs only if those before it succeeded.
  if (written && ::fsync(fd.get()) != 0) written = std::unexpected(os_error("fsync", temp, errno));
  if (written && fd.close() != 0) written = std::unexpected(os_error("close", temp, errno));
  if (written) written = rename_path(temp, target, Replace::Yes);
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // An error from here means the target already has the new content, but its name may not survive
  // a crash.
  return sync_folder(std::string(parent_path(target)));
}

// Returns the file's resulting size, worked out from the size at opening, so appends by others in
// between are not counted.
Result<std::uint64_t> append_capped(const std::string& path, std::string_view bytes,
                                    std::uint64_t limit) {
  // O_NONBLOCK: a FIFO without a reader fails the open instead of holding it.
  Fd fd(::open(path.c_str(),
               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
               0666));
  if (!fd.ok()) return std::unexpected(os_error("open", path, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error("stat", path, errno));
  if (!S_ISREG(info.st_mode))
    return std::unexpected(refused("open", path, EINVAL, "not a regular file"));
  auto size = static_cast<std::uint64_t>(info.st_size);
  // The old content is dropped rather than the new refused: with a limit of 100, 90 bytes present
  // and 20 to add, the file is emptied and 20 is returned. O_APPEND makes the write start at the
  // new end.
  if (size + bytes.size() > limit) {
    if (::ftruncate(fd.get(), 0) != 0) return std::unexpected(os_error("truncate", path, errno));
    size = 0;
  }
  if (auto written = write_all(fd.get(), bytes, path); !written) {
    return std::unexpected(written.error());
  }
  return size + bytes.size();
}

Result<Metadata> metadata_no_follow(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(os_error("stat", path, errno));
  return posix::metadata_of(info);
}

// Device and inode together identify an entry, so two hard links to one file match, but a link and
// its target do not. An entry that cannot be read gives false.
bool same_entry(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::lstat(a.c_str(), &first) != 0 || ::lstat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Result<std::vector<std::string>> list_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error("list folder", path, errno));
  return names_in(fd, path);
}

// Removes a link itself, not what it points to.
Result<void> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(os_error("delete", path, errno));
  return {};
}

Result<void> create_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0)
    return std::unexpected(os_error("create folder", path, errno));
  return {};
}

Result<void> remove_empty_folder(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return std::unexpected(os_error("delete folder", path, errno));
  return {};
}

Result<void> clear_read_only(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(os_error("stat", path, errno));
  // chmod follows links and would change the target's mode instead.
  if (S_ISLNK(info.st_mode)) return std::unexpected(os_error("clear read-only", path, ELOOP));
  // Adds write permission for the owner and keeps the other permission bits: 0444 becomes 0644.
  // The mask strips the file type from st_mode.
  if (::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) {
    return std::unexpected(os_error("clear read-only", path, errno));
  }
  return {};
}

// A rename is only durable once the folder that holds the name is flushed.
Result<void> sync_folder(const std::string& folder) {
  // An empty folder stands for the current one, as when a bare file name has no parent part.
  Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) return std::unexpected(os_error("open", folder, errno));
  if (::fsync(fd.get()) != 0) return std::unexpected(os_error("fsync", folder, errno));
  return {};
}

Result<void> flush_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.ok()) return std::unexpected(os_error("open", path, errno));
  if (::fsync(fd.get()) != 0) return std::unexpected(os_error("fsync", path, errno));
  return {};
}

// f_bavail leaves out blocks reserved for root and counts units of f_frsize. It is widened before
// multiplying: 1000 blocks of 4096 bytes give 4096000.
Result<std::uint64_t> free_space(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0)
    return std::unexpected(os_error("free space", path, errno));
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

Result<bool> is_on_local_drive(const std::string& path) {
  if (!path.starts_with('/')) return false;
  // The nearest existing folder tells which file system the path would be on.
  std::string probe = path;
  struct statfs info {};
  while (::statfs(probe.c_str(), &info) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      return std::unexpected(os_error("check the drive of", path, errno));
    }
    // Climbs one level per round: if only "/data" exists, "/data/new/x" is probed, then
    // "/data/new", then "/data". An empty parent becomes the root, which ends the climb.
    const auto parent = parent_path(probe);
    probe = parent.empty() ? "/" : std::string(parent);
  }
  constexpr long kCifs = 0xFF534D42;
  constexpr long kSmb2 = 0xFE534D42;
  constexpr long kFuse = 0x65735546;  // sshfs and other user-space network mounts
  constexpr long kCeph = 0x00C36400;
  constexpr long kAfs = 0x5346414F;
  constexpr long kNcp = 0x564C;
  switch (static_cast<long>(info.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case kCifs:
    case kSmb2:
    case kFuse:
    case kCeph:
    case kAfs:
    case kNcp:
      return false;
    // Types not listed count as local, so another network file system needs a case of its own.
    default:
      return true;
  }
}

// realpath resolves links, "." and "..", and fails if the path does not exist.
Result<std::string> canonical_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    return std::unexpected(os_error("resolve", path, errno));
  }
  return std::string(resolved);
}

}  // namespace corvane::platform
