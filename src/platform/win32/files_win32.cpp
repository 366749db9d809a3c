#include <windows.h>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {
namespace {

using win32::Handle;
using win32::last_error;
using win32::to_wide;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Symbolic links and junctions carry this bit in their reparse tag; other
// reparse points (cloud placeholders, deduplicated files) are plain entries.
constexpr std::uint32_t kNameSurrogate = 0x20000000;

// Opens the entry itself: a link or junction is never resolved, and folders open too.
Handle open_no_follow(const std::string& path, DWORD access) {
  return Handle(CreateFileW(to_wide(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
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

std::int64_t unix_seconds(FILETIME time) {
  const auto ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

Result<void> rename_path(const std::string& from, const std::string& to, Replace replace) {
  // Without MOVEFILE_REPLACE_EXISTING the file system itself refuses an
  // existing target, so no other process can slip one in between.
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (replace == Replace::Yes) flags |= MOVEFILE_REPLACE_EXISTING;
  if (!MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), flags)) {
    return std::unexpected(last_error("rename", from));
  }
  return {};
}

Result<void> create_folders(const std::string& path) {
  // Parents that exist or cannot be made are passed over; the final check says what went wrong.
  for (size_t end = 1; end < path.size(); ++end) {
    if (is_separator(path[end]) && !is_separator(path[end - 1]) && path[end - 1] != ':') {
      CreateDirectoryW(to_wide(path.substr(0, end)).c_str(), nullptr);
    }
  }
  if (!CreateDirectoryW(to_wide(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return std::unexpected(last_error("create folder", path));
  }
  if (!is_folder(path)) {
    return std::unexpected(win32::os_error("create folder", path, ERROR_ALREADY_EXISTS));
  }
  return {};
}

Result<std::string> read_file(const std::string& path) {
  Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return std::unexpected(last_error("open", path));
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
      return std::unexpected(last_error("read", path));
    }
    if (n == 0) return content;
    content.append(buffer, n);
  }
}

Result<void> write_file_atomic(const std::string& target, const std::string& temp,
                               std::string_view bytes) {
  Handle file(CreateFileW(to_wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return std::unexpected(last_error("create", temp));
  auto written = write_all(file.get(), bytes, temp);
  if (written && !FlushFileBuffers(file.get()))
    written = std::unexpected(last_error("flush", temp));
  if (written && !file.close()) written = std::unexpected(last_error("close", temp));
  // MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
  if (written) written = rename_path(temp, target, Replace::Yes);
  if (!written) {
    file.close();
    DeleteFileW(to_wide(temp).c_str());
  }
  return written;
}

Result<std::uint64_t> append_capped(const std::string& path, std::string_view bytes,
                                    std::uint64_t limit) {
  Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return std::unexpected(last_error("open", path));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return std::unexpected(last_error("stat", path));
  auto current = static_cast<std::uint64_t>(size.QuadPart);
  if (current + bytes.size() > limit) {
    if (!SetEndOfFile(file.get())) return std::unexpected(last_error("truncate", path));
    current = 0;
  }
  if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_END)) {
    return std::unexpected(last_error("seek", path));
  }
  if (auto written = write_all(file.get(), bytes, path); !written) {
    return std::unexpected(written.error());
  }
  return current + bytes.size();
}

Result<Metadata> metadata_no_follow(const std::string& path) {
  Handle entry = open_no_follow(path, FILE_READ_ATTRIBUTES);
  if (!entry.ok()) return std::unexpected(last_error("stat", path));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry.get(), &info)) {
    return std::unexpected(last_error("stat", path));
  }
  Metadata meta;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
      return std::unexpected(last_error("stat", path));
    }
    meta.reparse_tag = tag.ReparseTag;
    meta.is_link = (tag.ReparseTag & kNameSurrogate) != 0;
  }
  const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  meta.kind = meta.is_link ? EntryKind::Other : folder ? EntryKind::Folder : EntryKind::File;
  meta.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  meta.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  meta.modified = unix_seconds(info.ftLastWriteTime);
  return meta;
}

Result<std::vector<std::string>> list_folder(const std::string& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(to_wide(join_path(path, "*")).c_str(), FindExInfoBasic, &found,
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
  auto meta = metadata_no_follow(path);
  const bool folder_link =
      meta && meta->is_link &&
      (GetFileAttributesW(to_wide(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const BOOL removed =
      folder_link ? RemoveDirectoryW(to_wide(path).c_str()) : DeleteFileW(to_wide(path).c_str());
  if (!removed) return std::unexpected(last_error("delete", path));
  return {};
}

Result<void> remove_empty_folder(const std::string& path) {
  // RemoveDirectoryW would take a link to a folder away too; only real folders qualify.
  auto meta = metadata_no_follow(path);
  if (!meta) return std::unexpected(meta.error());
  if (meta->kind != EntryKind::Folder) {
    return std::unexpected(win32::os_error("delete folder", path, ERROR_DIRECTORY));
  }
  if (!RemoveDirectoryW(to_wide(path).c_str())) {
    return std::unexpected(last_error("delete folder", path));
  }
  return {};
}

Result<void> clear_read_only(const std::string& path) {
  auto meta = metadata_no_follow(path);
  if (!meta) return std::unexpected(meta.error());
  if (meta->is_link) {
    return std::unexpected(win32::os_error("clear read-only", path, ERROR_CANT_ACCESS_FILE));
  }
  const std::wstring wide = to_wide(path);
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

Result<std::uint64_t> free_space(const std::string& path) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(to_wide(path).c_str(), &available, nullptr, nullptr)) {
    return std::unexpected(last_error("free space", path));
  }
  return available.QuadPart;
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
  Handle entry(CreateFileW(to_wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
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
