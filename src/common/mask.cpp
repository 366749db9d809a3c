/*
 * Hides the user's profile folder in a text by rewriting it as a variable name. The profile is
 * turned into an all-backslash and an all-slash form, and the text goes through one replacing pass
 * for each.
 */
#include "common/mask.h"

#include <algorithm>

#include "platform/folders.h"

namespace corvane {
namespace {

constexpr std::string_view kMask = "%USERPROFILE%";

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// `needle` must not be empty: it would match without moving `i`, and the loop would not end. The
// length check in `mask_folder` sees to that.
std::string replace_all_nocase(std::string_view text, std::string_view needle) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i >= needle.size() &&
        equal_ascii_nocase(text.substr(i, needle.size()), needle)) {
      out += kMask;
      i += needle.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

std::string mask_folder(std::string_view text, std::string_view profile) {
  // With "C:\" as the profile, every path on that drive would lose its root.
  if (profile.size() <= 3) return std::string(text);
  std::string backslashed(profile);
  std::ranges::replace(backslashed, '/', '\\');
  std::string slashed(profile);
  std::ranges::replace(slashed, '\\', '/');
  return replace_all_nocase(replace_all_nocase(text, backslashed), slashed);
}

std::string mask_profile(std::string_view text) {
  const auto profile = platform::profile_variable();
  return profile ? mask_folder(text, *profile) : std::string(text);
}

}  // namespace corvane
