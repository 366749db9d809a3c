// Shortcut files: shell links (.lnk) on Windows, .desktop entries on Linux.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace corvane::platform {

#ifdef _WIN32
inline constexpr std::string_view kShortcutExtension = ".lnk";
#else
inline constexpr std::string_view kShortcutExtension = ".desktop";
#endif

struct Shortcut {
  std::string path;         // the shortcut file to write
  std::string target;       // the program it starts
  std::string working_dir;  // the folder it starts in
  std::string description;
  std::string icon;  // empty: the target's own icon (on Linux: none)
};

// Writes the shortcut file at `path`, a fresh name the caller chose: on
// Windows the shell link saves over whatever is there; on POSIX the file is
// created anew (an existing entry of any kind fails) and made executable, as
// desktops require of a launcher they are to trust. A failure leaves no file.
// The error's `message` names the failed step: "{step} failed ({code})" on
// Windows with the COM result as 0x and eight hexadecimal digits, or
// "COM is unavailable (0x...)" when COM cannot be initialised for the
// calling thread; "{step} failed ({system words})" on POSIX.
Result<void> write_shortcut(const Shortcut& shortcut);

// The program a shortcut file starts, as the file names it. Fails for a file
// that is not a shortcut of that form (on POSIX: a desktop entry of type
// Application whose Exec line names a program, and a symbolic link in its place).
Result<std::string> shortcut_target(const std::string& path);

}  // namespace corvane::platform
