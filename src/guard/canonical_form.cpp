/*
 * Finds the nearest ancestor the system can resolve and puts the unresolved names back behind it,
 * moving one name from `existing` to `missing` per round.
 */
#include "guard/canonical_form.h"

#include <vector>

#include "platform/files.h"
#include "platform/path.h"

namespace corvane {
namespace {

// "\\?\C:\x" is "C:\x" and "\\?\UNC\server\share" is "\\server\share".
std::string without_long_path_prefix(std::string path) {
  // Tested before the shorter prefix, which this one also begins with.
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + path.substr(8);
  if (path.starts_with("\\\\?\\")) return path.substr(4);
  return path;
}

}  // namespace

std::optional<std::string> canonical_form(const std::string& path) {
  std::string existing = path;
  std::vector<std::string> missing;
  while (true) {
    if (!platform::is_absolute_path(existing)) return std::nullopt;
    if (auto resolved = platform::canonical_path(existing)) {
      std::string out = without_long_path_prefix(*resolved);
      // Names were gathered innermost first: if only "C:\a" of "C:\a\b\c" exists, `missing` holds
      // c, b and is joined backwards.
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        out = platform::join_path(out, *it);
      }
      return out;
    }
    const std::string_view parent = platform::parent_path(existing);
    // A parent that gets no shorter would loop forever.
    if (parent.empty() || parent.size() >= existing.size()) return std::nullopt;
    const std::string_view name = platform::file_name(existing);
    if (!name.empty()) missing.emplace_back(name);
    existing = std::string(parent);
  }
}

}  // namespace corvane
