/*
 * Converts text one code point at a time: ASCII is mapped directly, longer sequences are decoded,
 * looked up in the generated tables and written back as UTF-8. A byte that starts no valid
 * sequence is copied and the scan moves on by one, so any input gets through. The public
 * conversions share this loop and differ only in the step. Lookups are binary searches, so the
 * tables must stay sorted by `from`.
 */
#include "common/case_mapping.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace corvane {
namespace {

struct CaseMapping {
  char32_t from;
  // How many entries of `to` are in use; `map_one` returns just those.
  std::uint8_t count;
  char32_t to[3];
};

#include "case_table.inc"

// The code point at `text[at]` and its length in bytes; a byte that does not
// start a valid sequence is answered as itself with `valid` false.
struct Decoded {
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = false;
};

Decoded decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  Decoded bad{lead, 1, false};
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) return {lead, 1, true};
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they count as stray bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u;
  } else {
    return bad;
  }
  if (at + length > text.size()) return bad;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return bad;
    // Each following byte adds six bits: 0xC3 0x9F gives 3, then (3 << 6) | 0x1F = 0xDF, "ß".
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // The lead byte alone does not rule these out: 0xE0 0x80 0x80 would decode to 0, and 0xF4 0x90
  // 0x80 0x80 to 0x110000.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return bad;
  return {code, length, true};
}

}  // namespace

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

namespace {

// The mapping of one code point: a run of one to three code points.
std::span<const char32_t> map_one(std::span<const CaseMapping> table, const char32_t& code) {
  const auto found = std::lower_bound(table.begin(), table.end(), code,
                                      [](const CaseMapping& m, char32_t c) { return m.from < c; });
  // A code point without an entry maps to itself. The span then points at the caller's variable,
  // so `code` is a reference and must outlive the span.
  if (found == table.end() || found->from != code) return {&code, 1};
  return {found->to, found->count};
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

enum class Step { Lower, Upper, Fold };

std::string convert(std::string_view text, Step step) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) < 0x80) {
      // Folding goes straight to upper case here, since lower-casing an ASCII letter first would
      // end at the same letter.
      out += step == Step::Lower ? ascii_lower(c) : ascii_upper(c);
      ++at;
      continue;
    }
    const Decoded d = decode(text, at);
    if (!d.valid) {
      out += c;
      ++at;
      continue;
    }
    at += d.length;
    if (step == Step::Upper) {
      for (char32_t u : map_one(kUpperCase, d.code)) append_utf8(out, u);
      continue;
    }
    for (const char32_t& l : map_one(kLowerCase, d.code)) {
      if (step == Step::Lower) {
        append_utf8(out, l);
      } else {
        // Each lower-cased code point is upper-cased in turn, so one input may grow: "ß" has no
        // other lower case and comes out as "SS".
        for (char32_t u : map_one(kUpperCase, l)) append_utf8(out, u);
      }
    }
  }
  return out;
}

}  // namespace

std::string to_lower_full(std::string_view utf8) { return convert(utf8, Step::Lower); }
std::string to_upper_full(std::string_view utf8) { return convert(utf8, Step::Upper); }
std::string fold_key(std::string_view utf8) { return convert(utf8, Step::Fold); }

}  // namespace corvane
