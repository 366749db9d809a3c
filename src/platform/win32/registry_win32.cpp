/*
 * Reads a string value from the registry as UTF-8: one call asks for its size, then further calls
 * fetch the text until the buffer is large enough.
 */
#include "platform/win32/registry_win32.h"

#include <cwchar>

#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform::win32 {

Result<std::string> registry_string(HKEY root, const wchar_t* key, const wchar_t* value,
                                    DWORD flags) {
  const std::string subject = to_utf8(key) + "\\" + to_utf8(value);
  const DWORD types = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND | flags;
  DWORD bytes = 0;
  LSTATUS status = RegGetValueW(root, key, value, types, nullptr, nullptr, &bytes);
  std::wstring text;
  // The value can grow between the two calls.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    // The size is in bytes: for abc it is 8 with the terminator, giving 8/2+1 = 5 units, and the
    // spare one is cut off below.
    text.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    status = RegGetValueW(root, key, value, types, nullptr, text.data(), &bytes);
    if (status == ERROR_SUCCESS) {
      text.resize(std::wcslen(text.c_str()));
      return to_utf8(text);
    }
  }
  // RegGetValueW returns its error instead of setting the last error; a missing value never enters
  // the loop and comes back marked not found.
  return std::unexpected(os_error("read registry value", subject, static_cast<DWORD>(status)));
}

}  // namespace corvane::platform::win32
