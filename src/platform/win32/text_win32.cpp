/*
 * Converts text between UTF-8 and UTF-16 in two passes: the first call measures the result, the
 * second fills a string of exactly that length. File paths are first put into their long form and
 * then take the same route.
 */
#include "platform/win32/text_win32.h"

#include <windows.h>

#include "platform/win32/long_path_win32.h"

namespace corvane::platform::win32 {

std::wstring to_wide(std::string_view text) {
  // The system call rejects a length of 0, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring to_wide_path(std::string_view path) {
  return to_wide(long_path_form(path));
}

}  // namespace corvane::platform::win32
