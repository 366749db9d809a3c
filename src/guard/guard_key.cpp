/*
 * Reduces a path to one spelling by text alone and answers folder questions by comparing the
 * results. `guard_key` splits off the root, folds the components on a stack and joins them again;
 * the other functions here build on it. The file system is never asked, so a folder need not
 * exist.
 */
#include "guard/guard_key.h"

#include <algorithm>

namespace corvane {
namespace {

// The part of a key that ".." never climbs above: "\\" of a UNC path, "X:" of
// a drive path or "" (a rooted path keeps its leading "\" as the first separator).
std::string_view key_root(std::string_view text) {
  if (text.starts_with("\\\\")) return text.substr(0, 2);
  if (text.size() >= 2 && text[1] == ':') return text.substr(0, 2);
  return {};
}

}  // namespace

std::string guard_key(std::string_view path) {
  std::string text(path);
  std::ranges::replace(text, '/', '\\');
  // The root, the rest and the parts are views into `text`, which must stay unchanged until the
  // key is built.
  const std::string_view root = key_root(text);
  std::string_view rest = std::string_view(text).substr(root.size());
  // "C:\a" is rooted by the separator after the drive; "C:a" is not, so a ".." that climbs above
  // it is kept.
  const bool rooted =
      !root.empty() ? root == "\\\\" || rest.starts_with('\\') : rest.starts_with('\\');

  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    const auto cut = rest.find('\\');
    const std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if (part.empty() || part == ".") continue;
    // "C:\a\..\..\b" pushes a, pops it, skips the second ".." and ends as "C:\b". The relative
    // "a\..\..\b" keeps the unmatched ".." and ends as "..\b"; a kept ".." is not popped by a
    // later one.
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part == ".." && rooted) {
      continue;  // above the root is the root
    } else {
      parts.push_back(part);
    }
  }

  std::string key(root);
  // With no parts to follow, this separator is stripped again at the end: "C:\" becomes "C:".
  if (rooted && root != "\\\\") key += '\\';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) key += '\\';
    key += parts[i];
  }
  while (!key.empty() && key.back() == '\\' && key != "\\\\") key.pop_back();
  return key;
}

bool same_folder(std::string_view a, std::string_view b) {
  return guard_key(a) == guard_key(b);
}

bool contains_folder(const std::vector<std::string>& folders, std::string_view folder) {
  const std::string key = guard_key(folder);
  return std::ranges::any_of(folders, [&](const std::string& f) { return guard_key(f) == key; });
}

std::size_t remove_folder(std::vector<std::string>& folders, std::string_view folder) {
  const std::string key = guard_key(folder);
  return std::erase_if(folders, [&](const std::string& f) { return guard_key(f) == key; });
}

bool is_inside(std::string_view path, std::string_view folder) {
  const std::string inner = guard_key(path);
  const std::string outer = guard_key(folder);
  if (inner == outer) return true;
  // The separator test keeps "C:\games2" from counting as inside "C:\games".
  return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '\\';
}

bool FolderSet::insert(std::string_view folder) {
  return keys_.insert(guard_key(folder)).second;
}

bool FolderSet::contains(std::string_view folder) const {
  return keys_.contains(guard_key(folder));
}

bool FolderSet::holds_folder_or_parent_of(std::string_view path) const {
  std::string key = guard_key(path);
  // Tries "C:\a\b", then "C:\a", then "C:", so the cost grows with the path's depth, not with the
  // set.
  while (true) {
    if (keys_.contains(key)) return true;
    const auto cut = key.rfind('\\');
    if (cut == std::string::npos) return false;
    key.resize(cut);
  }
}

}  // namespace corvane
