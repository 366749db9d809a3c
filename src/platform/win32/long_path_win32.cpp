#include "platform/win32/long_path_win32.h"

#include "platform/path.h"

namespace corvane::platform::win32 {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// UTF-16 units the UTF-8 text takes: one per character below U+10000, two above.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead or single byte starts a character
    if (c >= 0xF0) ++units;           // four-byte sequences need a surrogate pair
  }
  return units;
}

bool is_drive_path(std::string_view path) {
  const char letter = path.size() >= 3 ? path[0] : '\0';
  const bool alpha = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return alpha && path[1] == ':' && is_separator(path[2]);
}

bool is_unc_path(std::string_view path) {
  return path.size() > 2 && is_separator(path[0]) && is_separator(path[1]) && path[2] != '?' &&
         path[2] != '.' && !is_separator(path[2]);
}

}  // namespace

std::string long_path_form(std::string_view path) {
  if (utf16_length(path) < kLongPathFrom) return std::string(path);
  if (is_drive_path(path)) return "\\\\?\\" + normal_path(path);
  if (is_unc_path(path)) return "\\\\?\\UNC\\" + normal_path(path).substr(2);
  return std::string(path);
}

}  // namespace corvane::platform::win32
