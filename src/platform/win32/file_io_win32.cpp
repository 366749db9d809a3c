/*
 * Implements reading and writing files on Win32 handles. Each way of opening follows the same
 * path: a link at the end of the path is opened itself, and require_plain_file then checks the
 * open handle, so a refusal comes before any content is read or changed. Reads, writes and seeks
 * on one object share the handle's single file position. The handle sits behind a unique_ptr, so a
 * moved-from object has none and must not be used until it is assigned again.
 */
#include "platform/file_io.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {

using win32::last_error;
using win32::to_wide_path;

namespace {

// Others may read, write, rename or delete the file while it is open with this mode.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, so
// a link is seen here and refused like any other file that is not plain.
Result<void> require_plain_file(HANDLE file, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  // The type is tested first, so a pipe or console is refused without asking for file information
  // it does not have.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
    return std::unexpected(OsError{"open", path, ERROR_INVALID_PARAMETER, "not a plain file"});
  }
  // Every reparse point is refused here, not only links; the tag is not looked at.
  const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (info.dwFileAttributes & not_plain) {
    return std::unexpected(OsError{"open", path, ERROR_INVALID_PARAMETER, "not a plain file"});
  }
  return {};
}

}  // namespace

struct InputFile::Handle {
  win32::Handle file;
  // Taken once at open, so size() does not follow a file that grows or shrinks later.
  std::uint64_t size = 0;
  std::string path;
};

// These members are defined after Handle because unique_ptr needs the complete type to delete it.
InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;
InputFile::~InputFile() = default;

Result<InputFile> InputFile::open(const std::string& path) {
  auto handle = std::make_unique<Handle>();
  handle->path = path;
  handle->file = win32::Handle(CreateFileW(to_wide_path(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                           OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                                               FILE_FLAG_SEQUENTIAL_SCAN,
                                           nullptr));
  if (!handle->file.ok()) return std::unexpected(last_error("open", path));
  if (auto plain = require_plain_file(handle->file.get(), path); !plain) {
    return std::unexpected(plain.error());
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle->file.get(), &size)) return std::unexpected(last_error("stat", path));
  handle->size = static_cast<std::uint64_t>(size.QuadPart);
  return InputFile(std::move(handle));
}

Result<std::size_t> InputFile::read(char* buffer, std::size_t size) {
  DWORD n = 0;
  // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB: a 5 GiB request reads 1 GiB
  // or less. Callers must use the returned count; 0 for a nonzero size means the end of the file.
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(handle_->file.get(), buffer, want, &n, nullptr)) {
    return std::unexpected(last_error("read", handle_->path));
  }
  return static_cast<std::size_t>(n);
}

std::uint64_t InputFile::size() const { return handle_->size; }

namespace {

Result<void> seek_to(HANDLE file, std::uint64_t offset, const std::string& path) {
  LARGE_INTEGER to{};
  // An offset above the signed 64-bit maximum turns negative here, and the seek fails. An offset
  // past the end is accepted and does not change the file's size by itself.
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) return std::unexpected(last_error("seek", path));
  return {};
}

}  // namespace

Result<void> InputFile::seek(std::uint64_t offset) {
  return seek_to(handle_->file.get(), offset, handle_->path);
}

struct OutputFile::Handle {
  win32::Handle file;
  std::string path;
};

OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

Result<OutputFile> OutputFile::open(const std::string& path) {
  auto handle = std::make_unique<Handle>();
  handle->path = path;
  // OPEN_ALWAYS creates a missing file and keeps the content of an existing one, so shortening is
  // left to resize. Read access is there for read_some.
  handle->file = win32::Handle(CreateFileW(to_wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                           kShareAll, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
  if (!handle->file.ok()) return std::unexpected(last_error("open", path));
  if (auto plain = require_plain_file(handle->file.get(), path); !plain) {
    return std::unexpected(plain.error());
  }
  return OutputFile(std::move(handle));
}

Result<void> OutputFile::resize(std::uint64_t size) {
  LARGE_INTEGER here{};
  const LARGE_INTEGER zero{};
  HANDLE file = handle_->file.get();
  // A move by zero from the current position changes nothing and reports where the position is, to
  // be restored at the end.
  if (!SetFilePointerEx(file, zero, &here, FILE_CURRENT)) {
    return std::unexpected(last_error("truncate", handle_->path));
  }
  if (auto moved = seek_to(file, size, handle_->path); !moved) return moved;
  // SetEndOfFile cuts or extends the file at the current position, hence the seek before it. With
  // the position at 100, resize(40) ends the file at 40 and then returns to 100, past the new end.
  if (!SetEndOfFile(file)) return std::unexpected(last_error("truncate", handle_->path));
  return seek_to(file, static_cast<std::uint64_t>(here.QuadPart), handle_->path);
}

Result<void> OutputFile::seek(std::uint64_t offset) {
  return seek_to(handle_->file.get(), offset, handle_->path);
}

// Moves the shared position: a write straight after it continues behind the bytes just read,
// unless the caller seeks first.
Result<std::size_t> OutputFile::read_some(char* buffer, std::size_t size) {
  DWORD n = 0;
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(handle_->file.get(), buffer, want, &n, nullptr)) {
    return std::unexpected(last_error("read", handle_->path));
  }
  return static_cast<std::size_t>(n);
}

Result<void> OutputFile::write(std::string_view bytes) {
  // Each pass writes at most 1 GiB and drops what was taken from the front, so 2.5 GiB needs at
  // least three calls. An empty view succeeds without one.
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD want = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(handle_->file.get(), bytes.data(), want, &n, nullptr)) {
      return std::unexpected(last_error("write", handle_->path));
    }
    bytes.remove_prefix(n);
  }
  return {};
}

Result<void> OutputFile::sync() {
  // Until this call, written data may still be only in the system's cache. FlushFileBuffers needs
  // a handle with write access, which open asked for.
  if (!FlushFileBuffers(handle_->file.get())) return std::unexpected(last_error("flush", handle_->path));
  return {};
}

Result<void> OutputFile::make_executable() {
  // Windows files have no execute bit to set, so this succeeds without doing anything.
  return {};
}

Result<std::uint64_t> OutputFile::length() {
  LARGE_INTEGER size{};
  // Asked afresh on each call, so it reflects earlier writes and resizes, and it leaves the
  // position alone.
  if (!GetFileSizeEx(handle_->file.get(), &size)) return std::unexpected(last_error("stat", handle_->path));
  return static_cast<std::uint64_t>(size.QuadPart);
}

Result<void> OutputFile::close() {
  // An explicit close can report a failure, which the destructor has no way to do.
  if (!handle_->file.close()) return std::unexpected(last_error("close", handle_->path));
  return {};
}

Result<void> sync_all(std::span<OutputFile> files) {
  for (OutputFile& file : files) {
    // The first failure ends the loop, so the files after it are not flushed by this call. An
    // empty span succeeds.
    if (auto synced = file.sync(); !synced) return synced;
  }
  return {};
}

Result<void> write_small_file(const std::string& path, std::string_view bytes) {
  // Share mode 0 keeps others from opening the file for reading or writing until it is closed, and
  // fails if one already has it open that way. OPEN_ALWAYS leaves old content in place until the
  // check has passed.
  win32::Handle file(CreateFileW(to_wide_path(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.ok()) return std::unexpected(last_error("open", path));
  if (auto plain = require_plain_file(file.get(), path); !plain) return plain;
  // A fresh handle stands at position 0, so this empties the file; without it, a shorter text
  // would leave the old tail behind.
  if (!SetEndOfFile(file.get())) return std::unexpected(last_error("truncate", path));
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD want = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(file.get(), bytes.data(), want, &n, nullptr)) {
      return std::unexpected(last_error("write", path));
    }
    bytes.remove_prefix(n);
  }
  if (!file.close()) return std::unexpected(last_error("close", path));
  return {};
}

}  // namespace corvane::platform
