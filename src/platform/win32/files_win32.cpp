#include <windows.h>
// The header below needs the one above first.
#include <sddl.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/win32/entry_win32.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/held_win32.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {
namespace {

using win32::Handle;
using win32::kNameSurrogate;
using win32::last_error;
using win32::to_wide_path;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the entry itself: a link or junction is never resolved, and folders open too.
Handle open_no_follow(const std::string& path, DWORD access) {
  return Handle(CreateFileW(to_wide_path(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

Result<void> write_all(HANDLE file, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      return std::unexpected(last_error("write", path));
    }
    bytes.remove_prefix(written);
  }
  return {};
}

bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(to_wide_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

OsError refused(std::string op, std::string path, unsigned long code, std::string why) {
  OsError error = win32::os_error(std::move(op), std::move(path), code);
  error.message = std::move(why);
  return error;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Only a file on a disk gets past: a named pipe or a console device is
// refused before a read or write could block on it, and so is a folder and a
// symbolic link or junction itself (when the handle was opened on the link).
Result<void> check_disk_file(HANDLE file, const std::string& path) {
  if (GetFileType(file) != FILE_TYPE_DISK) {
    return std::unexpected(refused("open", path, ERROR_BAD_FILE_TYPE, "not a regular file"));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::unexpected(last_error("stat", path));
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return std::unexpected(refused("open", path, ERROR_DIRECTORY, "a folder, not a file"));
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) {
      return std::unexpected(last_error("stat", path));
    }
    if (tag.ReparseTag & kNameSurrogate) {
      return std::unexpected(refused("open", path, ERROR_CANT_ACCESS_FILE, "a link, not a file"));
    }
  }
  return {};
}

enum class Links { Refuse, Follow };

Result<Handle> open_regular(const std::string& path, Links links) {
  const DWORD flags = links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  Handle file(CreateFileW(to_wide_path(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          flags, nullptr));
  if (!file.ok()) return std::unexpected(last_error("open", path));
  if (auto kind = check_disk_file(file.get(), path); !kind) return std::unexpected(kind.error());
  return file;
}

// Up to `limit` bytes from the handle's position to the end; more fails. The
// cap is kept while reading, as a file may grow after it was opened.
Result<std::string> read_capped(HANDLE file, const std::string& path, std::uint64_t limit) {
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      return std::unexpected(last_error("read", path));
    }
    if (n == 0) return content;
    if (content.size() + n > limit) {
      return std::unexpected(refused("read", path, ERROR_FILE_TOO_LARGE,
                                     "larger than " + std::to_string(limit) + " bytes"));
    }
    content.append(buffer, n);
  }
}

// Owner Rights alone in a protected list: no one but the file's owner may
// read it, whatever the folder would have passed on.
constexpr const wchar_t* kOwnerOnly = L"D:P(A;;FA;;;OW)";

// The temporary file is always made anew: opening an old one would write
// through a link or a hard link planted at its name into another file, and
// would keep that file's permissions. DeleteFileW removes a link itself.
Result<Handle> create_temp(const std::string& temp, Access access) {
  const std::wstring wide = to_wide_path(temp);
  if (!DeleteFileW(wide.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    return std::unexpected(last_error("delete", temp));
  if (access == Access::Default) {
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.ok()) return std::unexpected(last_error("create", temp));
    return file;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnerOnly, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return std::unexpected(last_error("set permissions", temp));
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const DWORD code = GetLastError();
  LocalFree(descriptor);
  if (!file.ok()) return std::unexpected(win32::os_error("create", temp, code));
  return file;
}

}  // namespace

Result<void> rename_path(const std::string& from, const std::string& to, Replace replace) {
  // Without MOVEFILE_REPLACE_EXISTING the file system itself refuses an
  // existing target, so no other process can slip one in between; that
  // answer is no hold and fails at once.
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (replace == Replace::Yes) flags |= MOVEFILE_REPLACE_EXISTING;
  const std::wstring wide_from = to_wide_path(from);
  const std::wstring wide_to = to_wide_path(to);
  return win32::while_held([&]() -> Result<void> {
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags)) return {};
    return std::unexpected(last_error("rename", from));
  });
}

Result<void> create_folders(const std::string& path) {
  // Parents that exist or cannot be made are passed over; the final check says what went wrong.
  for (size_t end = 1; end < path.size(); ++end) {
    if (is_separator(path[end]) && !is_separator(path[end - 1]) && path[end - 1] != ':') {
      CreateDirectoryW(to_wide_path(path.substr(0, end)).c_str(), nullptr);
    }
  }
  if (!CreateDirectoryW(to_wide_path(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return std::unexpected(last_error("create folder", path));
  }
  if (!is_folder(path)) {
    return std::unexpected(win32::os_error("create folder", path, ERROR_ALREADY_EXISTS));
  }
  return {};
}

Result<std::string> read_file(const std::string& path, std::uint64_t limit) {
  auto file = open_regular(path, Links::Refuse);
  if (!file) return std::unexpected(file.error());
  return read_capped(file->get(), path, limit);
}

Result<std::string> read_file_following_links(const std::string& path, std::uint64_t limit) {
  auto file = open_regular(path, Links::Follow);
  if (!file) return std::unexpected(file.error());
  return read_capped(file->get(), path, limit);
}

Result<FileTail> read_file_tail(const std::string& path, std::uint64_t size) {
  auto file = open_regular(path, Links::Refuse);
  if (!file) return std::unexpected(file.error());
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file->get(), &length)) return std::unexpected(last_error("stat", path));
  const auto total = static_cast<std::uint64_t>(length.QuadPart);
  FileTail tail;
  tail.offset = total > size ? total - size : 0;
  LARGE_INTEGER start{};
  start.QuadPart = static_cast<LONGLONG>(tail.offset);
  if (!SetFilePointerEx(file->get(), start, nullptr, FILE_BEGIN))
    return std::unexpected(last_error("seek", path));
  // A file that grows meanwhile is read no further than `size` bytes.
  char buffer[64 * 1024];
  while (tail.bytes.size() < size) {
    const auto want =
        static_cast<DWORD>(std::min<std::uint64_t>(sizeof buffer, size - tail.bytes.size()));
    DWORD n = 0;
    if (!ReadFile(file->get(), buffer, want, &n, nullptr))
      return std::unexpected(last_error("read", path));
    if (n == 0) break;
    tail.bytes.append(buffer, n);
  }
  return tail;
}

Result<void> write_file_atomic(const std::string& target, const std::string& temp,
                               std::string_view bytes, Access access) {
  auto created = create_temp(temp, access);
  if (!created) return std::unexpected(created.error());
  Handle& file = *created;
  auto written = write_all(file.get(), bytes, temp);
  if (written && !FlushFileBuffers(file.get()))
    written = std::unexpected(last_error("flush", temp));
  if (written && !file.close()) written = std::unexpected(last_error("close", temp));
  // MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
  if (written) written = rename_path(temp, target, Replace::Yes);
  if (!written) {
    file.close();
    DeleteFileW(to_wide_path(temp).c_str());
  }
  return written;
}

Result<std::uint64_t> append_capped(const std::string& path, std::string_view bytes,
                                    std::uint64_t limit) {
  // Append access without write access: the system puts every write at the
  // end of the file as it is at that moment, so a second process appending
  // beside this one (a headless call beside the window) never writes over
  // its lines, as a seek to the end followed by a write could.
  const std::wstring wide = to_wide_path(path);
  Handle file(CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                          kShareAll, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.ok()) return std::unexpected(last_error("open", path));
  if (auto kind = check_disk_file(file.get(), path); !kind) return std::unexpected(kind.error());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return std::unexpected(last_error("stat", path));
  auto current = static_cast<std::uint64_t>(size.QuadPart);
  if (current + bytes.size() > limit) {
    // Emptying needs write access, which the appending handle must not have.
    Handle emptied(CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, TRUNCATE_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!emptied.ok()) return std::unexpected(last_error("truncate", path));
    current = 0;
  }
  if (auto written = write_all(file.get(), bytes, path); !written) {
    return std::unexpected(written.error());
  }
  return current + bytes.size();
}

Result<Metadata> metadata_no_follow(const std::string& path) {
  Handle entry = open_no_follow(path, FILE_READ_ATTRIBUTES);
  if (!entry.ok()) return std::unexpected(last_error("stat", path));
  return win32::metadata_of(entry.get(), path);
}

Result<std::vector<std::string>> list_folder(const std::string& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(to_wide_path(join_path(path, "*")).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." entry, so an empty one matches nothing at all.
    if (GetLastError() == ERROR_FILE_NOT_FOUND && is_folder(path)) return {};
    return std::unexpected(last_error("list folder", path));
  }
  std::vector<std::string> names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(win32::to_utf8(name));
  } while (FindNextFileW(search, &found));
  const DWORD code = GetLastError();
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES)
    return std::unexpected(win32::os_error("list folder", path, code));
  return names;
}

Result<void> remove_file(const std::string& path) {
  // A link to a folder (or a junction) is a directory entry of its own and is
  // removed as one; what it points to stays.
  const std::wstring wide = to_wide_path(path);
  auto meta = metadata_no_follow(path);
  const bool folder_link =
      meta && meta->is_link && (GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A read-only file is refused for good: its caller clears the flag.
  const bool read_only = meta && meta->read_only;
  return win32::while_held(
      [&]() -> Result<void> {
        const BOOL removed = folder_link ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
        if (!removed) return std::unexpected(last_error("delete", path));
        return {};
      },
      [&](const OsError& error) { return !read_only && win32::held_by_another(error); });
}

Result<void> create_folder(const std::string& path) {
  if (!CreateDirectoryW(to_wide_path(path).c_str(), nullptr))
    return std::unexpected(last_error("create folder", path));
  return {};
}

Result<void> remove_empty_folder(const std::string& path) {
  // RemoveDirectoryW would take a link to a folder away too; only real folders qualify.
  auto meta = metadata_no_follow(path);
  if (!meta) return std::unexpected(meta.error());
  if (meta->kind != EntryKind::Folder) {
    return std::unexpected(win32::os_error("delete folder", path, ERROR_DIRECTORY));
  }
  const std::wstring wide = to_wide_path(path);
  return win32::while_held([&]() -> Result<void> {
    if (!RemoveDirectoryW(wide.c_str())) return std::unexpected(last_error("delete folder", path));
    return {};
  });
}

Result<void> clear_read_only(const std::string& path) {
  auto meta = metadata_no_follow(path);
  if (!meta) return std::unexpected(meta.error());
  if (meta->is_link) {
    return std::unexpected(win32::os_error("clear read-only", path, ERROR_CANT_ACCESS_FILE));
  }
  const std::wstring wide = to_wide_path(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error("stat", path));
  DWORD cleared = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileAttributesW(wide.c_str(), cleared)) {
    return std::unexpected(last_error("clear read-only", path));
  }
  return {};
}

Result<void> flush_file(const std::string& path) {
  Handle file = open_no_follow(path, GENERIC_WRITE);
  if (!file.ok()) return std::unexpected(last_error("open", path));
  if (!FlushFileBuffers(file.get())) return std::unexpected(last_error("flush", path));
  return {};
}

Result<void> sync_folder(const std::string&) {
  // Every rename here passes MOVEFILE_WRITE_THROUGH, which returns only once
  // the new name is on the disk.
  return {};
}

Result<std::uint64_t> free_space(const std::string& path) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(to_wide_path(path).c_str(), &available, nullptr, nullptr)) {
    return std::unexpected(last_error("free space", path));
  }
  return available.QuadPart;
}

bool same_entry(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  const Handle one = open_no_follow(a, FILE_READ_ATTRIBUTES);
  const Handle two = open_no_follow(b, FILE_READ_ATTRIBUTES);
  if (!one.ok() || !two.ok() || !GetFileInformationByHandle(one.get(), &first) ||
      !GetFileInformationByHandle(two.get(), &second)) {
    return false;
  }
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

Result<bool> is_on_local_drive(const std::string& path) {
  // Only "X:\..." qualifies: UNC paths and the "\\?\" form are not local drives.
  if (path.size() < 3 || path[1] != ':' || !is_separator(path[2])) return false;
  const char letter = path[0];
  if (!(letter >= 'A' && letter <= 'Z') && !(letter >= 'a' && letter <= 'z')) return false;
  const std::wstring root = {static_cast<wchar_t>(path[0]), L':', L'\\'};
  return GetDriveTypeW(root.c_str()) != DRIVE_REMOTE;
}

Result<std::string> canonical_path(const std::string& path) {
  Handle entry(CreateFileW(to_wide_path(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry.ok()) return std::unexpected(last_error("resolve", path));
  std::wstring resolved(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(entry.get(), resolved.data(),
                                                   static_cast<DWORD>(resolved.size()), 0);
    if (length == 0) return std::unexpected(last_error("resolve", path));
    if (length < resolved.size()) {
      resolved.resize(length);
      break;
    }
    resolved.resize(length);
  }
  // "\\?\C:\..." for drive paths, "\\?\UNC\server\share" for network ones.
  const std::wstring_view unc = L"\\\\?\\UNC\\";
  const std::wstring_view local = L"\\\\?\\";
  if (resolved.starts_with(unc)) return "\\\\" + win32::to_utf8(resolved.substr(unc.size()));
  if (resolved.starts_with(local)) return win32::to_utf8(resolved.substr(local.size()));
  return win32::to_utf8(resolved);
}

}  // namespace corvane::platform
