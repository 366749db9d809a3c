#pragma once

#include <string_view>

namespace corvane {

// A name that can only ever mean one entry directly inside a folder: 1 to 200
// bytes, no "\", "/", ":" or NUL, and neither "." nor "..".
bool is_usable_folder_name(std::string_view name);

}  // namespace corvane
