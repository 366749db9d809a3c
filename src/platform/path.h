// Path text helpers. Paths in the core are UTF-8 strings in the platform's own
// form; only the backends convert them (to UTF-16 on Windows).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// `base` and `name` joined by exactly one separator.
std::string join_path(std::string_view base, std::string_view name);

// The last component of `path` (after the last separator of either kind).
std::string_view file_name(std::string_view path);

// Everything before the last separator, keeping the root's own separator: the
// parent of "C:\Games" is "C:\" and of "/games" is "/" ("C:" alone would be
// the drive's current folder). Empty for a root and for a path without a separator.
std::string_view parent_path(std::string_view path);

// The same path spelt one way, without asking the file system: separators in
// the platform's own form and not repeated, "." dropped, ".." taking away the
// component before it (never the root), no trailing separator but the root's.
// Windows resolves ".." the same way before it looks at the disk.
std::string normal_path(std::string_view path);

// `path` relative to `root`, compared as normal_path spells both, with "/"
// between the names: "" for `root` itself, nothing when `path` is not inside.
std::optional<std::string> relative_path(std::string_view root, std::string_view path);

// Absolute in the platform's own form: on Windows a drive letter, colon and
// separator, or a UNC path; on POSIX a leading "/".
bool is_absolute_path(std::string_view path);

}  // namespace corvane::platform
