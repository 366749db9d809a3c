/*
 * Takes paths apart and puts them together purely as text, without asking the file system.
 * Normalising splits a path into its root and a stack of parts, then joins them again; the
 * relative form compares two paths normalised that way. What counts as a separator or a root is
 * decided in the small helpers at the top, which differ between Windows and POSIX.
 */
#include "platform/path.h"

#include <vector>

namespace corvane::platform {
namespace {

bool is_separator(char c) {
  return c == '/' || c == kPathSeparator;
}

// How many leading characters are the root with its separator: "C:\" on
// Windows, "/" on POSIX. A UNC path counts as none: its server and share stay
// ordinary components.
#ifdef _WIN32
size_t root_length(std::string_view path) {
  return path.size() >= 3 && path[1] == ':' && is_separator(path[2]) ? 3 : 0;
}
#else
size_t root_length(std::string_view path) {
  return path.starts_with('/') ? 1 : 0;
}
#endif

// The leading part that ".." never climbs above, as written: "C:\", "C:", "\\"
// of a UNC path or "\" on Windows; "/" on POSIX; empty for a relative path.
#ifdef _WIN32
std::string_view root_of(std::string_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return path.substr(0, 2);
  // "C:games" is relative to the drive's current folder, so its root is "C:" without a separator.
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, root_length(path) == 3 ? 3 : 2);
  if (!path.empty() && is_separator(path[0])) return path.substr(0, 1);
  return {};
}
#else
std::string_view root_of(std::string_view path) {
  return path.substr(0, root_length(path));
}
#endif

}  // namespace

std::string normal_path(std::string_view path) {
  const std::string_view root = root_of(path);
  // Only a root ending in a separator swallows a leading "..": "/../a" becomes "/a", while "../a"
  // keeps its dots, since what lies above is unknown.
  const bool rooted = !root.empty() && is_separator(root.back());
  std::vector<std::string_view> parts;
  std::string_view rest = path.substr(root.size());
  while (!rest.empty()) {
    size_t cut = 0;
    while (cut < rest.size() && !is_separator(rest[cut])) ++cut;
    const std::string_view part = rest.substr(0, cut);
    // The separator goes with the part before it, so a doubled one shows up as an empty part next
    // time round and is dropped.
    rest.remove_prefix(cut < rest.size() ? cut + 1 : cut);
    if (part.empty() || part == ".") continue;
    // A ".." already kept is not taken away by the next: "a/../../b" pushes "a", pops it, pushes
    // "..", then "b", giving "../b".
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part != ".." || !rooted) {
      parts.push_back(part);
    }
  }
  std::string out;
  for (char c : root) out += is_separator(c) ? kPathSeparator : c;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += kPathSeparator;
    out += parts[i];
  }
  return out;
}

std::optional<std::string> relative_path(std::string_view root, std::string_view path) {
  const std::string base = normal_path(root);
  std::string full = normal_path(path);
  if (full == base) return std::string();
  // The empty name adds a separator only where the base lacks one. "/games" thus gives "/games/",
  // which "/games2" does not match, and the root "/" stays as it is.
  const std::string prefix = join_path(base, "");
  if (!full.starts_with(prefix)) return std::nullopt;
  full.erase(0, prefix.size());
  for (char& c : full) {
    if (c == kPathSeparator) c = '/';
  }
  return full;
}

std::string join_path(std::string_view base, std::string_view name) {
  std::string joined(base);
  // An empty base gets no separator, which would turn a relative name into an absolute path.
  if (!joined.empty() && !is_separator(joined.back())) joined += kPathSeparator;
  while (!name.empty() && is_separator(name.front())) name.remove_prefix(1);
  joined += name;
  return joined;
}

std::string_view file_name(std::string_view path) {
  const auto cut = path.find_last_of(kPathSeparator == '/' ? "/" : "/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view parent_path(std::string_view path) {
  const auto cut = path.find_last_of(kPathSeparator == '/' ? "/" : "/\\");
  if (cut == std::string_view::npos) return {};
  const size_t root = root_length(path);
  // For "/games/x" the cut at 6 lies beyond the root, giving "/games". For "/games" the cut is the
  // root's own separator, so the root is returned, and "/" itself gives nothing.
  if (cut + 1 > root) return path.substr(0, cut);
  return path.size() > root ? path.substr(0, root) : std::string_view{};
}

#ifdef _WIN32
bool is_absolute_path(std::string_view path) {
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && is_separator(path[2]);
  const bool unc = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
  return drive || unc;
}
#else
bool is_absolute_path(std::string_view path) {
  return path.starts_with('/');
}
#endif

}  // namespace corvane::platform
