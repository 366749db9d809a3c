/*
 * Turns what stat answered into the platform's metadata, and lists an opened folder through a
 * descriptor it takes over from the caller.
 */
#include "platform/posix/entry_posix.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/posix/os_error_posix.h"

namespace corvane::platform::posix {

Metadata metadata_of(const struct stat& info) {
  Metadata meta;
  meta.kind = S_ISREG(info.st_mode)   ? EntryKind::File
              : S_ISDIR(info.st_mode) ? EntryKind::Folder
                                      : EntryKind::Other;
  // True only when the caller's stat call did not follow the link; the kind is then Other.
  meta.is_link = S_ISLNK(info.st_mode);
  // Looks at the owner's write bit alone, whoever is asking.
  meta.read_only = (info.st_mode & S_IWUSR) == 0;
  meta.size = static_cast<std::uint64_t>(info.st_size);
  meta.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  return meta;
}

Result<std::vector<std::string>> names_in(int fd, const std::string& path) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // Saved first, since close may change errno.
    const int code = errno;
    ::close(fd);
    return std::unexpected(os_error("list folder", path, code));
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int code = errno;
  ::closedir(dir);
  if (code != 0) return std::unexpected(os_error("list folder", path, code));
  return names;
}

}  // namespace corvane::platform::posix
