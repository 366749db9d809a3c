#include <windows.h>
// The native calls below take the folder's handle as the root of a name.
#include <winternl.h>

#include <cstring>
#include <vector>

#include "platform/open_folder.h"
#include "platform/path.h"
#include "platform/win32/entry_win32.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/held_win32.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {

struct OpenFolder::Handle {
  win32::Handle folder;
};

namespace {

using win32::last_error;

// Others may read, change, rename and delete what is held here: the handle
// stays on the folder it was opened on whatever happens to its name, and
// the launcher itself removes folders it has open.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The native call's options that are not defined with the Win32 headers.
constexpr ULONG kOpen = 0x00000001;          // FILE_OPEN
constexpr ULONG kCreate = 0x00000002;        // FILE_CREATE
constexpr ULONG kFolderOnly = 0x00000001;    // FILE_DIRECTORY_FILE
constexpr ULONG kWriteThrough = 0x00000002;  // FILE_WRITE_THROUGH
constexpr ULONG kSynchronous = 0x00000020;   // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kBackupIntent = 0x00004000;  // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG kEntryItself = 0x00200000;   // FILE_OPEN_REPARSE_POINT

OsError status_error(const std::string& op, const std::string& path, NTSTATUS status) {
  return win32::os_error(op, path, RtlNtStatusToDosError(status));
}

OsError refused(const std::string& op, const std::string& path, DWORD code, std::string why) {
  OsError error = win32::os_error(op, path, code);
  error.message = std::move(why);
  return error;
}

// A name inside the folder: anything else would lead the call through other
// folders, out of this one, or into a stream of a file.
Result<std::wstring> one_name(std::string_view name, const std::string& shown) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\:") != std::string_view::npos) {
    return std::unexpected(
        refused("open", shown, ERROR_BAD_PATHNAME, "not a name inside its folder"));
  }
  return win32::to_wide(name);
}

// Opens `name` relative to the folder; the entry itself, never what a link
// or junction there points to.
Result<win32::Handle> open_in(HANDLE folder, const std::wstring& name, const std::string& shown,
                              const char* op, ACCESS_MASK access, ULONG disposition,
                              ULONG options) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE opened = nullptr;
  const NTSTATUS status =
      NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                   kShareAll, disposition, options | kEntryItself | kSynchronous | kBackupIntent,
                   nullptr, 0);
  if (status < 0) return std::unexpected(status_error(op, shown, status));
  return win32::Handle(opened);
}

// A folder handle for OpenFolder: a link or junction, or a file, is refused.
Result<win32::Handle> checked_folder(win32::Handle handle, const std::string& shown) {
  auto meta = win32::metadata_of(handle.get(), shown);
  if (!meta) return std::unexpected(meta.error());
  if (meta->is_link) {
    return std::unexpected(
        refused("open", shown, ERROR_CANT_ACCESS_FILE, "a link or junction, not a folder"));
  }
  if (meta->kind != EntryKind::Folder) {
    return std::unexpected(win32::os_error("open", shown, ERROR_DIRECTORY));
  }
  return handle;
}

Result<void> delete_opened(HANDLE entry, const std::string& op, const std::string& shown) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition)) {
    return std::unexpected(last_error(op, shown));
  }
  return {};
}

}  // namespace

OpenFolder::OpenFolder(std::unique_ptr<Handle> handle, std::string path)
    : handle_(std::move(handle)), path_(std::move(path)) {}
OpenFolder::OpenFolder(OpenFolder&&) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&&) noexcept = default;
OpenFolder::~OpenFolder() = default;

Result<OpenFolder> OpenFolder::open(const std::string& path) {
  win32::Handle folder(CreateFileW(win32::to_wide_path(path).c_str(), kFolderAccess, kShareAll,
                                   nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
  if (!folder.ok()) return std::unexpected(last_error("open", path));
  auto checked = checked_folder(std::move(folder), path);
  if (!checked) return std::unexpected(checked.error());
  return OpenFolder(std::make_unique<Handle>(Handle{std::move(*checked)}), path);
}

std::string OpenFolder::path_of(std::string_view name) const {
  return join_path(path_, name);
}

Result<OpenFolder> OpenFolder::open_folder(std::string_view name) const {
  const std::string shown = path_of(name);
  auto wide = one_name(name, shown);
  if (!wide) return std::unexpected(wide.error());
  auto opened = open_in(handle_->folder.get(), *wide, shown, "open", kFolderAccess, kOpen,
                        kFolderOnly);
  if (!opened) return std::unexpected(opened.error());
  auto checked = checked_folder(std::move(*opened), shown);
  if (!checked) return std::unexpected(checked.error());
  return OpenFolder(std::make_unique<Handle>(Handle{std::move(*checked)}), shown);
}

Result<Metadata> OpenFolder::metadata(std::string_view name) const {
  const std::string shown = path_of(name);
  auto wide = one_name(name, shown);
  if (!wide) return std::unexpected(wide.error());
  auto entry = open_in(handle_->folder.get(), *wide, shown, "stat", FILE_READ_ATTRIBUTES, kOpen, 0);
  if (!entry) return std::unexpected(entry.error());
  return win32::metadata_of(entry->get(), shown);
}

Result<std::vector<std::string>> OpenFolder::names() const {
  std::vector<std::string> names;
  alignas(8) unsigned char buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(handle_->folder.get(), kind, buffer, sizeof buffer)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return names;
      return std::unexpected(last_error("list folder", path_));
    }
    kind = FileIdBothDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(win32::to_utf8(name));
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

Result<void> OpenFolder::create_folder(std::string_view name) const {
  const std::string shown = path_of(name);
  auto wide = one_name(name, shown);
  if (!wide) return std::unexpected(wide.error());
  auto made = open_in(handle_->folder.get(), *wide, shown, "create folder", FILE_LIST_DIRECTORY,
                      kCreate, kFolderOnly);
  if (!made) return std::unexpected(made.error());
  return {};
}

Result<void> OpenFolder::remove_file(std::string_view name) const {
  const std::string shown = path_of(name);
  auto wide = one_name(name, shown);
  if (!wide) return std::unexpected(wide.error());
  bool read_only = false;
  auto attempt = [&]() -> Result<void> {
    auto entry = open_in(handle_->folder.get(), *wide, shown, "delete",
                         DELETE | FILE_READ_ATTRIBUTES, kOpen, 0);
    if (!entry) return std::unexpected(entry.error());
    // A link to a folder (or a junction) goes as the entry it is; a folder
    // itself is not a file.
    auto meta = win32::metadata_of(entry->get(), shown);
    if (!meta) return std::unexpected(meta.error());
    if (meta->kind == EntryKind::Folder) {
      return std::unexpected(win32::os_error("delete", shown, ERROR_DIRECTORY));
    }
    read_only = meta->read_only;
    return delete_opened(entry->get(), "delete", shown);
  };
  // A read-only file is refused for good: its caller clears the flag.
  return win32::while_held(attempt, [&](const OsError& error) {
    return !read_only && win32::held_by_another(error);
  });
}

Result<void> OpenFolder::remove_folder(std::string_view name) const {
  const std::string shown = path_of(name);
  auto wide = one_name(name, shown);
  if (!wide) return std::unexpected(wide.error());
  return win32::while_held([&]() -> Result<void> {
    auto entry = open_in(handle_->folder.get(), *wide, shown, "delete folder",
                         DELETE | FILE_READ_ATTRIBUTES, kOpen, kFolderOnly);
    if (!entry) return std::unexpected(entry.error());
    auto checked = checked_folder(std::move(*entry), shown);
    if (!checked) return std::unexpected(checked.error());
    return delete_opened(checked->get(), "delete folder", shown);
  });
}

Result<void> OpenFolder::clear_read_only(std::string_view name) const {
  const std::string shown = path_of(name);
  auto wide = one_name(name, shown);
  if (!wide) return std::unexpected(wide.error());
  auto entry = open_in(handle_->folder.get(), *wide, shown, "clear read-only",
                       FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kOpen, 0);
  if (!entry) return std::unexpected(entry.error());
  auto meta = win32::metadata_of(entry->get(), shown);
  if (!meta) return std::unexpected(meta.error());
  if (meta->is_link) {
    return std::unexpected(win32::os_error("clear read-only", shown, ERROR_CANT_ACCESS_FILE));
  }
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(entry->get(), FileBasicInfo, &basic, sizeof basic)) {
    return std::unexpected(last_error("clear read-only", shown));
  }
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(entry->get(), FileBasicInfo, &basic, sizeof basic)) {
    return std::unexpected(last_error("clear read-only", shown));
  }
  return {};
}

Result<void> OpenFolder::sync() const {
  // Renames open what they move for writing through, and return once the
  // new name is on the disk.
  return {};
}

Result<void> rename_at(const OpenFolder& from, std::string_view from_name, const OpenFolder& to,
                       std::string_view to_name) {
  const std::string shown = from.path_of(from_name);
  auto source = one_name(from_name, shown);
  if (!source) return std::unexpected(source.error());
  auto target = one_name(to_name, to.path_of(to_name));
  if (!target) return std::unexpected(target.error());
  // The new name is given relative to the target folder's handle, and an
  // existing entry there is never replaced: that answer is no hold and fails
  // at once. FILE_RENAME_INFO is laid out as the native call's record.
  const std::size_t bytes = target->size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = to.handle_->folder.get();
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(rename->FileName, target->data(), bytes);
  return win32::while_held([&]() -> Result<void> {
    auto entry = open_in(from.handle_->folder.get(), *source, shown, "rename",
                         DELETE | FILE_READ_ATTRIBUTES, kOpen, kWriteThrough);
    if (!entry) return std::unexpected(entry.error());
    // The native call, since the Win32 one may take the name for a path of
    // its own and resolve it against the current folder.
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtSetInformationFile(entry->get(), &io, rename,
                                                 static_cast<ULONG>(buffer.size()),
                                                 FileRenameInformation);
    if (status < 0) return std::unexpected(status_error("rename", shown, status));
    return {};
  });
}

}  // namespace corvane::platform
