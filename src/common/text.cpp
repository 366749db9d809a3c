/*
 * Checks, decodes, cuts and trims UTF-8 held in plain byte strings. One validating routine
 * measures the sequence at a byte and answers 0 for a bad one; the decoder does no checking and
 * relies on that length. Trimming and lossy conversion step through the text by these lengths, so
 * they never split a valid character. The views returned point into the caller's text, which must
 * outlive them.
 */
#include "common/text.h"

#include <array>
#include <cstdint>

namespace corvane {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // Lead bytes that can start a sequence, its length and its smallest code point
  // (anything smaller is an overlong form).
  std::size_t length = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  // Tested before the continuation bytes are read, so a sequence cut off by the end of the text is
  // refused without reading past it.
  if (at + length > text.size()) return 0;
  // Keeps the payload bits of the lead: mask 0x1F, 0x0F or 0x07 for length 2, 3 or 4. For E2 82 AC
  // the code goes 0x2, 0x82, 0x20AC.
  char32_t code = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 is overlong, ED A0 80 gives the
  // surrogate 0xD800, and F4 90 80 80 gives 0x110000.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// `length` must be a non-zero result of `sequence_length` for the same position; nothing is
// checked again here.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead;
  char32_t code = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (text[at + i] & 0x3F);
  return code;
}

bool is_space(char32_t c) {
  constexpr std::array<char32_t, 12> singles = {0x20,   0x85,   0xA0,   0x1680, 0x2028, 0x2029,
                                                0x202F, 0x205F, 0x3000, 0x09,   0x0A,   0x0B};
  for (char32_t s : singles) {
    if (c == s) return true;
  }
  return (c >= 0x0C && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A);
}

// The start of the last character of a valid text that ends at `end`.
std::size_t last_character_start(std::string_view text, std::size_t end) {
  // `end` must be above 0, or this wraps round.
  std::size_t at = end - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Cuts at the lead byte of the character after the last wanted one. In "aéb" with count 2, 'b'
    // at byte 3 finds `seen` at 2, so 3 bytes are returned.
    if ((byte & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
  }
  return text;
}

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = sequence_length(text, begin);
    if (length == 0 || !is_space(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = last_character_start(text, end);
    const std::size_t length = sequence_length(text, start);
    // The sequence must reach exactly to `end`. A space followed by a stray 0x80 has length 1
    // where 2 bytes remain, so trimming stops there.
    if (length != end - start || !is_space(decode_at(text, start, length))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool is_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = sequence_length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

Utf8Character character_at(std::string_view text, std::size_t at) {
  const std::size_t length = sequence_length(text, at);
  if (length == 0) return {U'\uFFFD', 1};
  return {decode_at(text, at, length), length};
}

bool is_unicode_space(char32_t c) {
  return is_space(c);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = sequence_length(bytes, at);
    if (length == 0) {
      out += kReplacement;
      // Moves on by one byte only, so a valid character right after a bad byte is kept. A final E2
      // 82 becomes two replacement characters.
      ++at;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace corvane
