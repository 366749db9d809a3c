// UTF-8 text helpers for texts the page shows: counts are in characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// The first `count` characters (whole UTF-8 sequences; never a split one).
std::string_view first_characters(std::string_view text, std::size_t count);

// Without Unicode white space at both ends.
std::string_view trim_space(std::string_view text);

// Without ASCII white space (space, tab, line breaks, vertical tab, form feed)
// at both ends: for machine-written files and protocol lines.
std::string_view trim_ascii_space(std::string_view text);

bool is_utf8(std::string_view bytes);

struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 1;  // bytes it takes in the text
};

// The character starting at byte `at` (which must be inside the text); a
// byte that starts no valid sequence is one character of its own, U+FFFD.
Utf8Character character_at(std::string_view text, std::size_t at);

// Unicode's White_Space property.
bool is_unicode_space(char32_t c);

// Valid UTF-8, with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace corvane
