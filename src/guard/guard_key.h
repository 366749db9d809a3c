// Folder identity across the launcher: two paths name the same folder when
// their guard keys are equal. No case folding, no link resolution.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The path with every "/" turned into "\" and trailing "\" removed.
std::string guard_key(std::string_view path);

bool same_folder(std::string_view a, std::string_view b);

// Whether `folders` names `folder` (by guard key).
bool contains_folder(const std::vector<std::string>& folders, std::string_view folder);

// Removes every entry of `folders` that names `folder`; answers how many went.
std::size_t remove_folder(std::vector<std::string>& folders, std::string_view folder);

// True when `path` is `folder` itself or lies below it.
bool is_inside(std::string_view path, std::string_view folder);

}  // namespace corvane
