// Folder identity across the launcher: two paths name the same folder when
// their guard keys are equal. No case folding, no link resolution.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The path with every "/" turned into "\" and trailing "\" removed.
std::string guard_key(std::string_view path);

bool same_folder(std::string_view a, std::string_view b);

// True when `path` is `folder` itself or lies below it.
bool is_inside(std::string_view path, std::string_view folder);

}  // namespace corvane
