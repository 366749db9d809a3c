/*
 * Turns Windows error codes and status codes into OsError values. Last-error codes get the
 * system's own text and the not-found and already-exists marks; status codes get a text built from
 * the step's name and the hexadecimal code.
 */
#include "platform/win32/os_error_win32.h"

#include <windows.h>

#include <cstdio>

#include "platform/win32/text_win32.h"

namespace corvane::platform::win32 {
namespace {

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, hence the cast of its address and the LocalFree below.
  // Inserts are ignored because no arguments are supplied for them. On failure the length is 0 and
  // the buffer stays null, which LocalFree accepts.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length != 0 ? std::wstring(buffer, length) : std::wstring();
  LocalFree(buffer);
  // The system's texts end with a line break (and often a full stop) meant for a dialog.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(code);
  return to_utf8(text);
}

}  // namespace

OsError os_error(std::string op, std::string path, unsigned long code) {
  return OsError{.op = std::move(op),
                 .path = std::move(path),
                 .code = static_cast<int>(code),
                 .message = system_message(code),
                 .not_found = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND,
                 .already_exists = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS};
}

OsError last_error(std::string op, std::string path) {
  const DWORD code = GetLastError();
  return os_error(std::move(op), std::move(path), code);
}

std::string status_code_text(long status) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(status));
  return hex;
}

OsError status_error(std::string what, std::string path, long status) {
  // Built before `what` is moved from. The two marks keep their defaults, even for a status that
  // wraps a not-found code, such as 0x80070002.
  std::string message = what + " failed (" + status_code_text(status) + ")";
  return OsError{.op = std::move(what),
                 .path = std::move(path),
                 .code = static_cast<int>(status),
                 .message = std::move(message)};
}

}  // namespace corvane::platform::win32
