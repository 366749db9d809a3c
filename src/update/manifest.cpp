/*
 * Turns manifest bytes into a GameManifest, or into the text of the first check that failed. The
 * signed entry point verifies the signature and then calls the unsigned one, which has the JSON
 * reader fill a RawManifest and passes it to validate. The checks there run in a fixed order
 * because later ones lean on earlier ones: files index a chunk table already checked, and the
 * nesting check reads fold keys that the file loop stored in file order. Path rules work on UTF-8
 * bytes, so length limits count bytes, not characters.
 */
#include "update/manifest.h"

#include <array>
#include <bit>
#include <cstdio>
#include <vector>

#include "common/case_mapping.h"
#include "update/manifest_reader.h"

namespace corvane::update {
namespace {

// The ranges are spelled out instead of calling std::isalnum, whose answer depends on the locale.
bool is_name_part(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '.' && c != '-') return false;
  }
  return true;
}

bool is_lower_hex64(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Names Windows gives to devices in every folder, whatever follows the first dot.
constexpr std::array<std::string_view, 30> kDeviceNames = {
    "con",  "prn",  "aux",  "nul",  "conin$", "conout$", "com1", "com2", "com3", "com4",
    "com5", "com6", "com7", "com8", "com9",   "com\u00b9", "com\u00b2", "com\u00b3", "lpt1", "lpt2",
    "lpt3", "lpt4", "lpt5", "lpt6", "lpt7",   "lpt8",   "lpt9", "lpt\u00b9", "lpt\u00b2", "lpt\u00b3"};

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Only `text` is folded, so `lower` must already be in lower case. Adding 32 turns 'A' (65) into
// 'a' (97).
bool equal_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != lower[i]) return false;
  }
  return true;
}

bool is_device_name(std::string_view component) {
  // "NUL.tar.gz" gives the stem "NUL". Without a dot, find returns npos and substr takes the whole
  // component; ".config" gives an empty stem, which matches no device.
  const std::string_view stem = component.substr(0, component.find('.'));
  // Most stems are plain ASCII and compared in place; others go through the
  // full mapping, under which a few letters outside ASCII become ASCII ones.
  if (is_ascii(stem)) {
    for (std::string_view name : kDeviceNames) {
      if (equal_ignoring_ascii_case(stem, name)) return true;
    }
    return false;
  }
  const std::string lower = to_lower_full(stem);
  for (std::string_view name : kDeviceNames) {
    if (lower == name) return true;
  }
  return false;
}

bool is_path_component(std::string_view part) {
  if (part.empty() || part.size() > 255) return false;
  if (part == "." || part == "..") return false;
  // Windows drops trailing dots and spaces, so "a." and "a" would name one file there while the
  // manifest lists two.
  if (part.back() == '.' || part.back() == ' ') return false;
  return !is_device_name(part);
}

// Code points below U+0020, U+007F to U+009F, and the eight characters Windows
// keeps out of names. The text is valid UTF-8 (the JSON reader saw to that), so
// a C1 control is always the two bytes C2 80 to C2 9F.
bool has_refused_character(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and pass
    // for control characters.
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < path.size()) {
      const auto next = static_cast<unsigned char>(path[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
    // The slash is absent from this set because it separates components. The backslash and the
    // colon are in it, which rules out Windows separators and drive prefixes such as "C:".
    if (std::string_view("<>:\"\\|?*").find(static_cast<char>(byte)) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::string digest_text(const crypto::Sha256Digest& digest) { return crypto::to_hex(digest); }

// A hash that did not parse leaves no digest to print, so its text as written is shown. The reader
// keeps that text for the first such entry only, which is enough because check_chunks stops there
// at the latest.
std::string chunk_failure(const RawManifest& raw, std::size_t index) {
  const std::string text = raw.first_bad_chunk_hash == index
                               ? raw.first_bad_chunk_hash_text
                               : digest_text(raw.body.chunks[index].sha256);
  return "bad chunk entry " + text;
}

std::expected<void, std::string> check_chunks(const RawManifest& raw) {
  const GameManifest& m = raw.body;
  for (std::size_t i = 0; i < m.chunks.size(); ++i) {
    const Chunk& c = m.chunks[i];
    // An empty first_bad_chunk_hash differs from every index, so this test passes when all hashes
    // parsed. The offset is compared with UINT64_MAX - length because offset + length could wrap;
    // the subtraction cannot.
    const bool fine = raw.first_bad_chunk_hash != i && c.size >= 1 && c.size <= kMaxChunkSize &&
                      c.length >= 1 && c.length <= kMaxChunkLength && c.pack < m.packs.size() &&
                      c.offset <= UINT64_MAX - c.length;
    if (!fine) return std::unexpected(chunk_failure(raw, i));
  }
  return {};
}

// The fold keys of the files checked so far, in one buffer, found again
// through an open-addressing table of their numbers: half a million paths
// cost two allocations, not a million.
class FoldKeys {
 public:
  // A power of two lets find wrap with a mask, and at least twice as many slots as keys ensures
  // that a probe meets an empty one. Three files give bit_ceil(8) = 8 slots. No more than `count`
  // keys may be added. The first end is 0, so key 0 needs no special case.
  explicit FoldKeys(std::size_t count) : ends_{0}, slots_(std::bit_ceil(2 * count + 2), 0) {
    ends_.reserve(count + 1);
  }

  // False when an equal key was added before.
  bool add(std::string_view path) {
    // The key is built at the end of the shared buffer before it is known to be new, since find
    // needs it in folded form.
    const std::size_t start = text_.size();
    if (is_ascii(path)) {
      // Lower case then upper case leaves an ASCII letter in upper case.
      for (char c : path) text_ += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    } else {
      text_ += fold_key(path);
    }
    // Taken only after the append, which may move the buffer. Views returned by key() go stale
    // with the next add for the same reason.
    const std::string_view key = std::string_view(text_).substr(start);
    std::size_t slot = find(key);
    if (slots_[slot] != 0) {
      // Cuts the duplicate off again, so that the buffer ends where the last stored key does.
      text_.resize(start);
      return false;
    }
    ends_.push_back(text_.size());
    // After the first key ends_ holds two entries, so its number is 1; 0 stays free to mean an
    // empty slot.
    slots_[slot] = static_cast<std::uint32_t>(ends_.size() - 1);
    return true;
  }

  bool contains(std::string_view key) const { return slots_[find(key)] != 0; }
  // `file` is a key number. It equals the index in GameManifest::files only because validate adds
  // one key per file, in order, and stops at the first refusal.
  std::string_view key(std::size_t file) const {
    return std::string_view(text_).substr(ends_[file], ends_[file + 1] - ends_[file]);
  }

 private:
  // The slot holding `key`, or the empty one where it would go.
  std::size_t find(std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    // Linear probing: with 8 slots, slot 7 is followed by slot 0. Whole keys are compared, so a
    // hash collision costs a step but never a false match. Keys are never removed, so an empty
    // slot proves absence.
    for (std::size_t slot = std::hash<std::string_view>{}(key) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t number = slots_[slot];
      if (number == 0 || this->key(number - 1) == key) return slot;
    }
  }

  std::string text_;
  std::vector<std::size_t> ends_;       // key n is text_[ends_[n], ends_[n + 1])
  std::vector<std::uint32_t> slots_;    // 1 + key number; 0 for an empty slot
};

std::expected<void, std::string> check_file(const RawManifest& raw, std::size_t index,
                                            FoldKeys& keys) {
  const GameManifest& m = raw.body;
  const GameFile& file = m.files[index];
  // The path is quoted here because it may hold control characters; the messages further down
  // print it bare, since it has passed is_game_path by then.
  if (!is_game_path(file.path) || raw.first_bad_file_hash == index) {
    return std::unexpected("refused file entry " + quoted(file.path));
  }
  if (!keys.add(file.path)) return std::unexpected(file.path + " is listed twice");
  std::uint64_t sum = 0;
  for (std::uint32_t chunk : file.chunks) {
    if (chunk >= m.chunks.size()) return std::unexpected(file.path + ": unknown chunk");
    const std::uint64_t size = m.chunks[chunk].size;
    // The limits checked earlier already keep the sum to 2^46 (4 Mi references of 16 MiB), so this
    // guard matters if they are ever raised.
    if (sum > UINT64_MAX - size) return std::unexpected(file.path + ": size overflow");
    sum += size;
  }
  // A file without chunks must have size 0.
  if (sum != file.size) {
    return std::unexpected(file.path + ": chunks add up to " + std::to_string(sum) +
                           " bytes, not " + std::to_string(file.size));
  }
  return {};
}

// No file may be a folder of another: every folder prefix of every path is
// looked up among the files' fold keys.
std::expected<void, std::string> check_nesting(const GameManifest& m, const FoldKeys& keys) {
  for (std::size_t i = 0; i < m.files.size(); ++i) {
    const std::string_view key = keys.key(i);
    // For "DATA/MAPS/A.PAK" this looks up "DATA" and "DATA/MAPS". The full key is left out, as it
    // would find the file itself.
    for (std::size_t slash = key.find('/'); slash != std::string_view::npos;
         slash = key.find('/', slash + 1)) {
      if (keys.contains(key.substr(0, slash))) {
        return std::unexpected(m.files[i].path + " is inside a file");
      }
    }
  }
  return {};
}

std::expected<void, std::string> check_exe(const GameManifest& m) {
  // The program must lie directly in the game folder and match a file path exactly, letter case
  // included. An empty name fails, since no accepted path is empty.
  if (m.exe.find('/') == std::string::npos) {
    for (const GameFile& file : m.files) {
      if (file.path == m.exe) return {};
    }
  }
  return std::unexpected("the program " + quoted(m.exe) + " is not one of the files");
}

std::expected<void, std::string> validate(const RawManifest& raw) {
  const GameManifest& m = raw.body;
  if (raw.format != 1) {
    return std::unexpected("unknown manifest format " + std::to_string(raw.format));
  }
  if (!is_name_part(m.game) || !is_name_part(m.edition) || !is_name_part(m.label) ||
      !is_name_part(m.variant)) {
    return std::unexpected(std::string("bad game, edition, label or variant"));
  }
  for (const std::string& pack : m.packs) {
    if (!is_lower_hex64(pack)) return std::unexpected(std::string("bad pack name"));
  }
  // Must come before the files, whose sizes are summed from these chunks.
  if (auto chunks = check_chunks(raw); !chunks) return chunks;
  // Both totals are bounded before the fold key table is allocated and the chunk lists are walked.
  if (m.files.size() > kMaxFiles) return std::unexpected(std::string("too many files"));
  std::size_t references = 0;
  for (const GameFile& file : m.files) references += file.chunks.size();
  if (references > kMaxChunkReferences) {
    return std::unexpected(std::string("too many chunk references"));
  }
  // Fold keys, so that names differing only in letter case meet, as they do
  // on Windows.
  FoldKeys keys(m.files.size());
  for (std::size_t i = 0; i < m.files.size(); ++i) {
    if (auto file = check_file(raw, i, keys); !file) return file;
  }
  if (auto nesting = check_nesting(m, keys); !nesting) return nesting;
  return check_exe(m);
}

}  // namespace

bool is_game_path(std::string_view path) {
  if (path.empty() || path.size() > 400 || has_refused_character(path)) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // On the last component slash is npos, and substr clips the huge count to the end of the text.
    // A leading, doubled or trailing slash yields an empty component, which is refused, so
    // absolute paths fail too.
    if (!is_path_component(path.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool is_release_label(std::string_view label) {
  // The length test comes first because back() needs a non-empty text.
  if (label.size() < 2 || label.back() < 'a' || label.back() > 'z') return false;
  std::string_view numbers = label.substr(0, label.size() - 1);
  std::size_t parts = 0;
  while (true) {
    const std::size_t dot = numbers.find('.');
    const std::string_view part = numbers.substr(0, dot);
    if (part.empty() || part.size() > 9 ||
        part.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    numbers.remove_prefix(dot + 1);
  }
  return parts >= 2 && parts <= 5;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    // 0x100 lies above any byte value and means that nothing needs a numeric escape.
    unsigned control = byte < 0x20 || byte == 0x7F ? byte : 0x100;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) control = next, ++i;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (control < 0x100) {
      char escaped[12];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", control);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::expected<GameManifest, std::string> parse_manifest(std::string_view bytes) {
  auto raw = read_raw_manifest(bytes);
  if (!raw) return std::unexpected("unreadable manifest: " + raw.error());
  if (auto valid = validate(*raw); !valid) return std::unexpected(valid.error());
  // Moves the tables out of the raw record instead of copying what may be half a million files.
  return std::move(raw->body);
}

std::expected<GameManifest, std::string> parse_signed_manifest(std::string_view bytes,
                                                               std::string_view signature_text,
                                                               const signature::PublicKey& key) {
  // Runs before any parsing, so the JSON reader sees only bytes whose signature matched, and the
  // same view is then parsed.
  if (auto verified = signature::verify_signed(bytes, signature_text, key); !verified) {
    return std::unexpected(verified.error());
  }
  return parse_manifest(bytes);
}

}  // namespace corvane::update
