#include "platform/path.h"

namespace corvane::platform {
namespace {

bool is_separator(char c) {
  return c == '/' || c == kPathSeparator;
}

}  // namespace

std::string join_path(std::string_view base, std::string_view name) {
  std::string joined(base);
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
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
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
