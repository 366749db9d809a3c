// Folder identity across the launcher: two paths name the same folder when
// their guard keys are equal. No case folding, no link resolution: only the
// spelling is made uniform, so that "a/../b", "a\b\" and "a//b" count once.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corvane {

// The path with every "/" turned into "\", "." and empty components dropped,
// each ".." taking away the component before it (never the root), and no
// trailing "\". A UNC path keeps its two leading "\".
std::string guard_key(std::string_view path);

bool same_folder(std::string_view a, std::string_view b);

// Whether `folders` names `folder` (by guard key). Linear: for one question
// about a short list; many questions go to a FolderSet.
bool contains_folder(const std::vector<std::string>& folders, std::string_view folder);

// Removes every entry of `folders` that names `folder`; answers how many went.
std::size_t remove_folder(std::vector<std::string>& folders, std::string_view folder);

// True when `path` is `folder` itself or lies below it.
bool is_inside(std::string_view path, std::string_view folder);

// Folders by guard key, for lists that are compared against each other: each
// question costs one key, not one comparison per folder held.
class FolderSet {
 public:
  // False when the set already names the folder.
  bool insert(std::string_view folder);
  bool contains(std::string_view folder) const;
  // Whether the set names the folder or any folder it lies below.
  bool holds_folder_or_parent_of(std::string_view path) const;

 private:
  std::unordered_set<std::string> keys_;
};

}  // namespace corvane
