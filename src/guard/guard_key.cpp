#include "guard/guard_key.h"

#include <algorithm>

namespace corvane {

std::string guard_key(std::string_view path) {
  std::string key(path);
  std::ranges::replace(key, '/', '\\');
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

bool same_folder(std::string_view a, std::string_view b) {
  return guard_key(a) == guard_key(b);
}

bool contains_folder(const std::vector<std::string>& folders, std::string_view folder) {
  return std::ranges::any_of(folders, [&](const std::string& f) { return same_folder(f, folder); });
}

std::size_t remove_folder(std::vector<std::string>& folders, std::string_view folder) {
  return std::erase_if(folders, [&](const std::string& f) { return same_folder(f, folder); });
}

bool is_inside(std::string_view path, std::string_view folder) {
  const std::string inner = guard_key(path);
  const std::string outer = guard_key(folder);
  if (inner == outer) return true;
  return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '\\';
}

}  // namespace corvane
