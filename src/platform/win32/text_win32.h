// The one place where the core's UTF-8 meets Windows' UTF-16. Every wide call
// of the backend takes its text through these two functions.
#pragma once

#include <string>
#include <string_view>

namespace corvane::platform::win32 {

// Invalid sequences become U+FFFD rather than failing: a path or a name that
// cannot be converted cannot name anything either.
std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);

// A path for a file call: to_wide of its long form (long_path_win32.h), so
// that a path past MAX_PATH reaches the file system whole.
std::wstring to_wide_path(std::string_view path);

}  // namespace corvane::platform::win32
