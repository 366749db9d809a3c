#include "update/manifest_reader.h"

#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "common/case_mapping.h"

namespace corvane::update {
namespace {

enum class Member { format, game, edition, label, variant, exe, packs, chunks, files, count };

constexpr std::array<std::string_view, static_cast<std::size_t>(Member::count)> kMemberNames = {
    "format", "game", "edition", "label", "variant", "exe", "packs", "chunks", "files"};

// What a value is, told by its first byte.
enum class Kind { string, number, container, literal, none };

Kind kind_of(char c) {
  if (c == '"') return Kind::string;
  if (c == '-' || (c >= '0' && c <= '9')) return Kind::number;
  if (c == '[' || c == '{') return Kind::container;
  if (c == 't' || c == 'f' || c == 'n') return Kind::literal;
  return Kind::none;
}

constexpr std::array<std::int8_t, 256> make_hex_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int c = '0'; c <= '9'; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) {
    table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
  }
  return table;
}
constexpr std::array<std::int8_t, 256> kHex = make_hex_table();

// Bytes a string may hold as they are, with nothing to check: printable
// ASCII but the quote and the backslash.
constexpr std::array<bool, 256> make_plain_table() {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return table;
}
constexpr std::array<bool, 256> kPlain = make_plain_table();

// The deepest value the layout has: "files", an array of entries that each
// end in an array of chunk numbers. A member the launcher ignores may nest as
// deep and no deeper; without a bound, 64 MiB of brackets would cost seconds
// and gigabytes before anything could refuse them.
constexpr std::size_t kDeepestValue = 3;

// ["<64 digits>",1,0,0,1] and ["a",0,"<64 digits>",[]], each with its comma.
constexpr std::size_t kShortestChunkEntry = 75;
constexpr std::size_t kShortestFileEntry = 77;

std::uint32_t saturated_index(std::uint64_t value) {
  // Indices are checked against the table sizes later; a value too large to
  // hold is as unknown as any other index past the end.
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// A strict reader for the manifest's fixed layout, straight from the bytes:
// the two large tables land in their records without a string or a token
// object per value. It accepts exactly JSON (RFC 8259, UTF-8), and refuses the
// layout's violations at the value where they show, as a streaming reader would.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::expected<RawManifest, std::string> read() {
    if (!document()) return std::unexpected(std::move(error_));
    return std::move(raw_);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
  RawManifest raw_;
  std::uint32_t seen_ = 0;
  std::set<std::string> unknown_members_;
  std::string scratch_;  // a string with escapes, decoded
  std::vector<std::uint32_t> indices_;

  bool fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }
  bool syntax(const char* what) {
    return fail("parse error at byte " + std::to_string(at_) + ": " + what);
  }
  bool at_end() const { return at_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[at_]; }
  Kind next_kind() const { return at_end() ? Kind::none : kind_of(text_[at_]); }
  void skip_space() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++at_;
    }
  }
  bool expect(char c, const char* what) {
    skip_space();
    if (peek() != c) return syntax(what);
    ++at_;
    return true;
  }

  bool document();
  // `name` as written, for a member the launcher does not use.
  bool member_value(Member member, std::string_view name);
  bool top_member_name(std::string_view name, Member& member);
  bool packs();
  bool chunks();
  bool chunk_entry();
  bool files();
  bool file_entry();
  bool file_chunks();
  // A value of the wrong kind for its place: a scalar is still read through
  // first, so that broken JSON is reported as such.
  bool wrong(const std::string& message) {
    if (next_kind() != Kind::container && !skip_value()) return false;
    return fail(message);
  }
  std::string chunk_shape() const {
    return "chunk entry " + std::to_string(raw_.body.chunks.size()) +
           " is not [sha256, size, pack, offset, length]";
  }
  std::string file_shape() const {
    return "file entry " + std::to_string(raw_.body.files.size()) +
           " is not [path, size, sha256, [chunk, ...]]";
  }
  static std::string member_shape(std::string_view name) {
    return "\"" + std::string(name) + "\" has the wrong type";
  }
  static std::string member_shape(Member member) {
    return member_shape(kMemberNames[static_cast<std::size_t>(member)]);
  }

  // Each of these starts at the value's first byte.
  bool string(std::string_view& value);
  bool string_slow(std::size_t start, std::string_view& value);
  bool escape();
  bool utf8_sequence();
  bool digest(crypto::Sha256Digest& value, std::string_view& text, bool& valid);
  bool number(std::uint64_t& value, bool& unsigned_whole);
  bool unsigned_number(std::uint64_t& value, const std::string& wrong_type);
  bool literal();
  // `too_deep` is the failure for a value nested deeper than the layout's.
  bool skip_value(const std::string& too_deep = {});
  template <typename Element>
  bool array_of(Element element, const std::string& not_array);
};

bool Reader::string(std::string_view& value) {
  const std::size_t start = ++at_;
  while (at_ < text_.size()) {
    const auto byte = static_cast<unsigned char>(text_[at_]);
    if (kPlain[byte]) {
      ++at_;
    } else if (byte == '"') {
      value = text_.substr(start, at_ - start);
      ++at_;
      return true;
    } else if (byte == '\\') {
      return string_slow(start, value);
    } else if (byte >= 0x80) {
      if (!utf8_sequence()) return false;
    } else {
      return syntax("a control character inside a string");
    }
  }
  return syntax("a string without its closing quote");
}

// From the first escape on, the string is decoded into scratch space.
bool Reader::string_slow(std::size_t start, std::string_view& value) {
  scratch_.assign(text_.substr(start, at_ - start));
  while (at_ < text_.size()) {
    const auto byte = static_cast<unsigned char>(text_[at_]);
    if (kPlain[byte]) {
      scratch_ += text_[at_++];
    } else if (byte == '"') {
      value = scratch_;
      ++at_;
      return true;
    } else if (byte == '\\') {
      if (!escape()) return false;
    } else if (byte >= 0x80) {
      const std::size_t from = at_;
      if (!utf8_sequence()) return false;
      scratch_.append(text_.substr(from, at_ - from));
    } else {
      return syntax("a control character inside a string");
    }
  }
  return syntax("a string without its closing quote");
}

bool Reader::escape() {
  ++at_;  // the backslash
  const char c = peek();
  const char* simple = "\"\\/bfnrt";
  const char* decoded = "\"\\/\b\f\n\r\t";
  if (const char* found = c != '\0' ? std::strchr(simple, c) : nullptr) {
    scratch_ += decoded[found - simple];
    ++at_;
    return true;
  }
  if (c != 'u') return syntax("an unknown escape in a string");
  auto hex4 = [&](std::uint32_t& code) {
    if (at_ + 5 > text_.size() || text_[at_] != 'u') return false;
    code = 0;
    for (std::size_t i = 1; i <= 4; ++i) {
      const char h = text_[at_ + i];
      const int digit = h >= 'A' && h <= 'F' ? h - 'A' + 10 : kHex[static_cast<unsigned char>(h)];
      if (digit < 0) return false;
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    at_ += 5;
    return true;
  };
  std::uint32_t code = 0;
  if (!hex4(code)) return syntax("a \\u escape without four hexadecimal digits");
  if (code >= 0xDC00 && code <= 0xDFFF) return syntax("a lone low surrogate in a string");
  if (code >= 0xD800 && code <= 0xDBFF) {
    std::uint32_t low = 0;
    if (peek() != '\\') return syntax("a high surrogate without its low half");
    ++at_;
    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
      return syntax("a high surrogate without its low half");
    }
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(scratch_, code);
  return true;
}

// One well-formed UTF-8 sequence of two to four bytes (RFC 3629): no overlong
// forms, no surrogates, nothing past U+10FFFF.
bool Reader::utf8_sequence() {
  const auto lead = static_cast<unsigned char>(text_[at_]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return syntax("invalid UTF-8 in a string");
  }
  if (at_ + length > text_.size()) return syntax("invalid UTF-8 in a string");
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text_[at_ + i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
      return syntax("invalid UTF-8 in a string");
    }
  }
  at_ += length;
  return true;
}

// A hash text; the common form (64 lowercase digits, no escapes) is decoded
// in place. Anything else is read as a string and kept as written.
bool Reader::digest(crypto::Sha256Digest& value, std::string_view& text, bool& valid) {
  constexpr std::size_t digits = 64;
  if (at_ + digits + 1 < text_.size() && text_[at_ + digits + 1] == '"') {
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data() + at_ + 1);
    bool fine = true;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const int high = kHex[p[2 * i]];
      const int low = kHex[p[2 * i + 1]];
      fine = fine && high >= 0 && low >= 0;
      value[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (fine) {
      text = text_.substr(at_ + 1, digits);
      at_ += digits + 2;
      valid = true;
      return true;
    }
  }
  if (!string(text)) return false;
  const auto parsed = parse_digest(text);
  valid = parsed.has_value();
  if (valid) value = *parsed;
  return true;
}

// A JSON number; `unsigned_whole` tells whether it is an integer from 0 to
// 2^64 - 1 ("-0" included, as JSON readers take it for the integer 0).
bool Reader::number(std::uint64_t& value, bool& unsigned_whole) {
  const bool negative = peek() == '-';
  if (negative) ++at_;
  auto digit = [&] { return !at_end() && text_[at_] >= '0' && text_[at_] <= '9'; };
  if (!digit()) return syntax("a number without digits");
  value = 0;
  bool overflow = false;
  if (text_[at_] == '0') {
    ++at_;
  } else {
    while (digit()) {
      const auto d = static_cast<std::uint64_t>(text_[at_++] - '0');
      if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
      value = value * 10 + d;
    }
  }
  bool fraction = false;
  if (peek() == '.') {
    ++at_;
    if (!digit()) return syntax("a fraction without digits");
    while (digit()) ++at_;
    fraction = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++at_;
    if (peek() == '+' || peek() == '-') ++at_;
    if (!digit()) return syntax("an exponent without digits");
    while (digit()) ++at_;
    fraction = true;
  }
  unsigned_whole = !fraction && !overflow && (!negative || value == 0);
  return true;
}

bool Reader::unsigned_number(std::uint64_t& value, const std::string& wrong_type) {
  skip_space();
  if (next_kind() != Kind::number) return wrong(wrong_type);
  bool whole = false;
  if (!number(value, whole)) return false;
  return whole || fail(wrong_type);
}

bool Reader::literal() {
  for (std::string_view word : {"true", "false", "null"}) {
    if (text_.substr(at_, word.size()) == word) {
      at_ += word.size();
      return true;
    }
  }
  return syntax("an invalid literal");
}

// Any JSON value, read and dropped; its objects still may not repeat a member.
// Nesting is kept on a stack of our own, so depth costs no call frames.
bool Reader::skip_value(const std::string& too_deep) {
  struct Open {
    bool object;
    std::set<std::string> names;
  };
  std::vector<Open> open;
  enum class Next { value, name, after };
  Next next = Next::value;
  for (;;) {
    skip_space();
    if (next == Next::name) {
      std::string_view name;
      if (peek() != '"') return syntax("expected a member name");
      if (!string(name)) return false;
      if (!open.back().names.emplace(name).second) {
        return fail("repeated member \"" + std::string(name) + "\"");
      }
      if (!expect(':', "expected ':' after a member name")) return false;
      next = Next::value;
      continue;
    }
    if (next == Next::after) {
      if (open.empty()) return true;
      const char c = peek();
      if (c == ',') {
        ++at_;
        next = open.back().object ? Next::name : Next::value;
      } else if (c == (open.back().object ? '}' : ']')) {
        ++at_;
        open.pop_back();
      } else {
        return syntax("expected ',' or the end of a container");
      }
      continue;
    }
    next = Next::after;
    switch (next_kind()) {
      case Kind::string: {
        std::string_view ignored;
        if (!string(ignored)) return false;
        break;
      }
      case Kind::number: {
        std::uint64_t ignored = 0;
        bool whole = false;
        if (!number(ignored, whole)) return false;
        break;
      }
      case Kind::literal:
        if (!literal()) return false;
        break;
      case Kind::container: {
        if (open.size() == kDeepestValue) return fail(too_deep);
        const bool object = text_[at_++] == '{';
        skip_space();
        if (peek() == (object ? '}' : ']')) {
          ++at_;
          break;
        }
        open.push_back({object, {}});
        next = object ? Next::name : Next::value;
        break;
      }
      case Kind::none:
        return syntax(at_end() ? "unexpected end of the text" : "expected a value");
    }
  }
}

// "[" element ("," element)* "]" or "[]"; `element` starts at a value.
template <typename Element>
bool Reader::array_of(Element element, const std::string& not_array) {
  skip_space();
  if (peek() != '[') return wrong(not_array);
  ++at_;
  skip_space();
  if (peek() == ']') {
    ++at_;
    return true;
  }
  for (;;) {
    skip_space();
    if (!element()) return false;
    skip_space();
    if (peek() == ']') {
      ++at_;
      return true;
    }
    if (peek() != ',') return syntax("expected ',' or ']'");
    ++at_;
  }
}

bool Reader::packs() {
  return array_of(
      [&] {
        std::string_view name;
        if (next_kind() != Kind::string) {
          return wrong("\"packs\" holds something that is not a string");
        }
        if (!string(name)) return false;
        raw_.body.packs.emplace_back(name);
        return true;
      },
      member_shape(Member::packs));
}

bool Reader::chunk_entry() {
  const std::string shape = chunk_shape();
  if (peek() != '[') return wrong(shape);
  ++at_;
  skip_space();
  Chunk chunk;
  std::string_view text;
  bool valid = false;
  if (peek() != '"') return wrong(shape);
  if (!digest(chunk.sha256, text, valid)) return false;
  if (!valid && !raw_.first_bad_chunk_hash) {
    raw_.first_bad_chunk_hash = raw_.body.chunks.size();
    raw_.first_bad_chunk_hash_text = text;
  }
  std::uint64_t pack = 0;
  for (std::uint64_t* field : {&chunk.size, &pack, &chunk.offset, &chunk.length}) {
    skip_space();
    if (peek() == ']') return fail(shape);
    if (!expect(',', "expected ',' or ']'") || !unsigned_number(*field, shape)) return false;
  }
  skip_space();
  if (peek() == ',') {
    ++at_;
    skip_space();
    return wrong(shape);
  }
  if (!expect(']', "expected ',' or ']'")) return false;
  chunk.pack = saturated_index(pack);
  raw_.body.chunks.push_back(chunk);
  return true;
}

// Room for as many entries as the bytes left could hold, so that the large
// tables never move while they grow: no entry is shorter than `shortest`
// bytes, and the pages of room never written take no memory.
template <typename Entry>
void reserve_for_rest(std::vector<Entry>& table, std::size_t rest, std::size_t shortest) {
  table.reserve(rest / shortest);
}

bool Reader::chunks() {
  reserve_for_rest(raw_.body.chunks, text_.size() - at_, kShortestChunkEntry);
  return array_of([&] { return chunk_entry(); }, member_shape(Member::chunks));
}

bool Reader::file_chunks() {
  indices_.clear();
  const std::string shape = file_shape();
  const bool read = array_of(
      [&] {
        std::uint64_t index = 0;
        if (!unsigned_number(index, shape)) return false;
        indices_.push_back(saturated_index(index));
        return true;
      },
      shape);
  return read;
}

bool Reader::file_entry() {
  const std::string shape = file_shape();
  if (peek() != '[') return wrong(shape);
  ++at_;
  skip_space();
  GameFile file;
  std::string_view path;
  if (peek() != '"') return wrong(shape);
  if (!string(path)) return false;
  file.path = path;
  std::string_view text;
  bool valid = false;
  skip_space();
  if (peek() == ']') return fail(shape);
  if (!expect(',', "expected ',' or ']'") || !unsigned_number(file.size, shape)) return false;
  skip_space();
  if (peek() == ']') return fail(shape);
  if (!expect(',', "expected ',' or ']'")) return false;
  skip_space();
  if (peek() != '"') return wrong(shape);
  if (!digest(file.sha256, text, valid)) return false;
  if (!valid && !raw_.first_bad_file_hash) raw_.first_bad_file_hash = raw_.body.files.size();
  skip_space();
  if (peek() == ']') return fail(shape);
  if (!expect(',', "expected ',' or ']'") || !file_chunks()) return false;
  skip_space();
  if (peek() == ',') {
    ++at_;
    skip_space();
    return wrong(shape);
  }
  if (!expect(']', "expected ',' or ']'")) return false;
  file.chunks.assign(indices_.begin(), indices_.end());
  raw_.body.files.push_back(std::move(file));
  return true;
}

bool Reader::files() {
  reserve_for_rest(raw_.body.files, text_.size() - at_, kShortestFileEntry);
  return array_of([&] { return file_entry(); }, member_shape(Member::files));
}

bool Reader::member_value(Member member, std::string_view name) {
  skip_space();
  GameManifest& body = raw_.body;
  std::string* text = nullptr;
  switch (member) {
    case Member::format: {
      std::uint64_t format = 0;
      if (!unsigned_number(format, member_shape(member))) return false;
      raw_.format = format;
      if (format > std::numeric_limits<std::uint32_t>::max()) {
        return fail("\"format\" is not an unsigned 32-bit number");
      }
      return true;
    }
    case Member::game:
      text = &body.game;
      break;
    case Member::edition:
      text = &body.edition;
      break;
    case Member::label:
      text = &body.label;
      break;
    case Member::variant:
      text = &body.variant;
      break;
    case Member::exe:
      text = &body.exe;
      break;
    case Member::packs:
      return packs();
    case Member::chunks:
      return chunks();
    case Member::files:
      return files();
    case Member::count:
      return skip_value(member_shape(name));
  }
  std::string_view value;
  if (next_kind() != Kind::string) return wrong(member_shape(member));
  if (!string(value)) return false;
  text->assign(value);
  return true;
}

bool Reader::top_member_name(std::string_view name, Member& member) {
  member = Member::count;
  for (std::size_t i = 0; i < kMemberNames.size(); ++i) {
    if (kMemberNames[i] == name) member = static_cast<Member>(i);
  }
  if (member == Member::count) {
    // Members the launcher does not use are allowed, but once only.
    return unknown_members_.emplace(name).second ||
           fail("repeated member \"" + std::string(name) + "\"");
  }
  const std::uint32_t bit = 1u << static_cast<unsigned>(member);
  if (seen_ & bit) return fail("repeated member \"" + std::string(name) + "\"");
  seen_ |= bit;
  return true;
}

bool Reader::document() {
  skip_space();
  if (peek() != '{') {
    if (next_kind() == Kind::none) {
      return syntax(at_end() ? "unexpected end of the text" : "expected a value");
    }
    return wrong("the manifest is not an object");
  }
  ++at_;
  skip_space();
  if (peek() == '}') {
    ++at_;
  } else {
    for (;;) {
      skip_space();
      std::string_view name;
      if (peek() != '"') return syntax("expected a member name");
      if (!string(name)) return false;
      Member member = Member::count;
      if (!top_member_name(name, member)) return false;
      if (!expect(':', "expected ':' after a member name") || !member_value(member, name)) {
        return false;
      }
      skip_space();
      if (peek() == '}') {
        ++at_;
        break;
      }
      if (peek() != ',') return syntax("expected ',' or '}'");
      ++at_;
    }
  }
  skip_space();
  if (!at_end()) return syntax("bytes after the document");
  for (std::size_t i = 0; i < kMemberNames.size(); ++i) {
    if (!(seen_ & (1u << i))) {
      return fail("missing member \"" + std::string(kMemberNames[i]) + "\"");
    }
  }
  return true;
}

}  // namespace

std::optional<crypto::Sha256Digest> parse_digest(std::string_view hex) {
  crypto::Sha256Digest digest{};
  if (hex.size() != digest.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = kHex[static_cast<unsigned char>(hex[2 * i])];
    const int low = kHex[static_cast<unsigned char>(hex[2 * i + 1])];
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return digest;
}

std::expected<RawManifest, std::string> read_raw_manifest(std::string_view bytes) {
  // A NUL is no JSON, but naming where it lies helps whoever made the text.
  if (const void* nul = std::memchr(bytes.data(), 0, bytes.size())) {
    const auto at = static_cast<const char*>(nul) - bytes.data();
    return std::unexpected("a NUL byte at offset " + std::to_string(at));
  }
  return Reader(bytes).read();
}

}  // namespace corvane::update
