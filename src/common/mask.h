#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Replaces every occurrence of the user's profile folder with "%USERPROFILE%",
// in backslash and in forward-slash form, ASCII letters compared without case.
// A profile of three characters or fewer (a drive root) masks nothing.
std::string mask_profile(std::string_view text);

// The same with the profile folder given; what `mask_profile` calls.
std::string mask_folder(std::string_view text, std::string_view profile);

}  // namespace corvane
