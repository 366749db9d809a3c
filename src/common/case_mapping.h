// Full Unicode case mapping (one code point may become up to three, as "ß"
// becomes "SS"), from a table made at build time from the Unicode Character
// Database. Context-dependent and language-specific mappings are not applied.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Texts that are not valid UTF-8 keep their stray bytes as they are.
std::string to_lower_full(std::string_view utf8);
std::string to_upper_full(std::string_view utf8);

// The text lower-cased and then upper-cased. Two paths whose fold keys are
// equal name the same file on a case-insensitive file system, whatever their
// letter case ("Straße" and "STRASSE" included).
std::string fold_key(std::string_view utf8);

// Appends one code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t code);

}  // namespace corvane
