// Paths past the system's old length limit. Windows reads a path longer than
// MAX_PATH only in its "\\?\" form (unless the machine opted in to long
// paths); that form skips the system's own clean-up of the text, so it is made
// here, inside the backend, and never leaves it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::platform::win32 {

// CreateDirectoryW keeps 12 characters below MAX_PATH for an 8.3 name, so a
// path reaching this length already needs the long form.
inline constexpr std::size_t kLongPathFrom = 248;

// `path` (UTF-8) in the form every file call of the backend passes on: a
// drive or UNC path of kLongPathFrom UTF-16 units or more becomes
// "\\?\C:\..." or "\\?\UNC\server\share\...", with "/" turned into "\", repeated
// separators, "." and ".." resolved as the system would; shorter paths,
// relative ones and those already in a "\\?\" or "\\.\" form stay as they are,
// so that they meet the system's usual treatment.
std::string long_path_form(std::string_view path);

}  // namespace corvane::platform::win32
