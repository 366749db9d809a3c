// The text of a desktop entry launcher, as freedesktop.org's desktop entry rules
// lay it out, and the program its Exec line starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform::posix {

struct DesktopEntry {
  std::string name;
  std::string program;  // started without arguments
  std::string working_dir;
  std::string icon;  // empty: no icon line
};

std::string desktop_entry_text(const DesktopEntry& entry);

// The program of a "[Desktop Entry]" group of type Application: the first
// argument of its Exec line, unquoted. None for anything else, including an
// Exec line that breaks the quoting rules or a key given twice.
std::optional<std::string> desktop_entry_program(std::string_view text);

}  // namespace corvane::platform::posix
