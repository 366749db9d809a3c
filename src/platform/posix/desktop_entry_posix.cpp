#include "platform/posix/desktop_entry_posix.h"

#include <vector>

namespace corvane::platform::posix {
namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";
// Inside a quoted argument these four take a backslash before them.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";
// Outside quotes these would need quoting; an Exec line that has them bare
// is not one this reader vouches for.
constexpr std::string_view kReserved = "\"'\\><~|&;$*?#()`";

// The escapes of a string value. Spaces at either end are escaped too, since
// readers drop the white space around a value.
std::string escape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == ' ' && (i == 0 || i + 1 == value.size())) {
      out += "\\s";
    } else {
      out += c;
    }
  }
  return out;
}

// Unknown escapes keep their backslash: the quoting rules of Exec give
// meaning to "\$" and "\"" after this step.
std::string unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        out += '\\';
        out += next;
    }
  }
  return out;
}

// One argument in double quotes, whatever it holds; "%" is doubled because a
// single one would start a field code.
std::string quote_argument(std::string_view argument) {
  std::string out = "\"";
  for (const char c : argument) {
    if (kEscapedInQuotes.find(c) != std::string_view::npos) {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::optional<std::string> quoted_argument(std::string_view exec, std::size_t at) {
  std::string out;
  for (++at; at < exec.size(); ++at) {
    const char c = exec[at];
    if (c == '"') {
      const bool ends_argument = at + 1 == exec.size() || is_blank(exec[at + 1]);
      if (!ends_argument || out.empty()) return std::nullopt;
      return out;
    }
    if (c == '\\' || c == '%') {
      if (at + 1 == exec.size()) return std::nullopt;
      const char next = exec[++at];
      const bool valid =
          c == '%' ? next == '%' : kEscapedInQuotes.find(next) != std::string_view::npos;
      if (!valid) return std::nullopt;
      out += next;
      continue;
    }
    out += c;
  }
  return std::nullopt;  // no closing quote
}

std::optional<std::string> bare_argument(std::string_view exec, std::size_t at) {
  std::string out;
  for (; at < exec.size() && !is_blank(exec[at]); ++at) {
    const char c = exec[at];
    if (kReserved.find(c) != std::string_view::npos) return std::nullopt;
    if (c == '%') {
      // A field code in place of the program names no program.
      if (at + 1 == exec.size() || exec[at + 1] != '%') return std::nullopt;
      ++at;
    }
    out += c;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> first_argument(std::string_view exec) {
  std::size_t at = 0;
  while (at < exec.size() && is_blank(exec[at])) ++at;
  if (at == exec.size()) return std::nullopt;
  return exec[at] == '"' ? quoted_argument(exec, at) : bare_argument(exec, at);
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool is_comment_or_blank(std::string_view line) {
  line = trim_blanks(line);
  return line.empty() || line.starts_with('#');
}

struct EntryKeys {
  std::optional<std::string_view> type;
  std::optional<std::string_view> exec;
};

// The Type and Exec values of the group that must come first; none when the
// text is not laid out as a desktop entry.
std::optional<EntryKeys> entry_keys(std::string_view text) {
  const auto lines = split_lines(text);
  std::size_t at = 0;
  while (at < lines.size() && is_comment_or_blank(lines[at])) ++at;
  if (at == lines.size() || trim_blanks(lines[at]) != kGroup) return std::nullopt;
  EntryKeys keys;
  for (++at; at < lines.size(); ++at) {
    const std::string_view line = lines[at];
    if (is_comment_or_blank(line)) continue;
    if (trim_blanks(line).starts_with('[')) break;  // the next group
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = trim_blanks(line.substr(0, equals));
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    auto* slot = key == "Type" ? &keys.type : key == "Exec" ? &keys.exec : nullptr;
    if (slot == nullptr) continue;
    if (*slot) return std::nullopt;
    *slot = value;
  }
  return keys;
}

}  // namespace

std::string desktop_entry_text(const DesktopEntry& entry) {
  std::string text = std::string(kGroup) + "\n";
  text += "Type=Application\n";
  text += "Name=" + escape_value(entry.name) + "\n";
  text += "Exec=" + escape_value(quote_argument(entry.program)) + "\n";
  text += "Path=" + escape_value(entry.working_dir) + "\n";
  if (!entry.icon.empty()) text += "Icon=" + escape_value(entry.icon) + "\n";
  text += "Terminal=false\n";
  return text;
}

std::optional<std::string> desktop_entry_program(std::string_view text) {
  const auto keys = entry_keys(text);
  if (!keys || !keys->exec || keys->type != "Application") return std::nullopt;
  return first_argument(unescape_value(*keys->exec));
}

}  // namespace corvane::platform::posix
