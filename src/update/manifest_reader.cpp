#include "update/manifest_reader.h"

#include <array>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace corvane::update {
namespace {

using nlohmann::json;

enum class Member { format, game, edition, label, variant, exe, packs, chunks, files, count };

constexpr std::array<std::string_view, static_cast<std::size_t>(Member::count)> kMemberNames = {
    "format", "game", "edition", "label", "variant", "exe", "packs", "chunks", "files"};

// Where the next value lands.
enum class Place {
  document,     // before the top-level object
  top,          // a member's value of the top-level object
  packs,        // an element of "packs"
  chunks,       // an entry of "chunks"
  chunk,        // an element of one chunk entry
  files,        // an entry of "files"
  file,         // an element of one file entry
  file_chunks,  // a chunk index of one file entry
  done,         // after the top-level object
};

std::uint32_t saturated_index(std::uint64_t value) {
  // Indices are checked against the table sizes later; a value too large to
  // hold is as unknown as any other index past the end.
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

class Reader {
 public:
  RawManifest raw;
  std::string error;

  // nlohmann's SAX interface.
  bool null() { return scalar_type_error(); }
  bool boolean(bool) { return scalar_type_error(); }
  bool number_integer(json::number_integer_t value) {
    if (value >= 0) return number_unsigned(static_cast<json::number_unsigned_t>(value));
    return scalar_type_error();
  }
  bool number_float(json::number_float_t, const std::string&) { return scalar_type_error(); }
  bool binary(json::binary_t&) { return scalar_type_error(); }
  bool number_unsigned(json::number_unsigned_t value);
  bool string(std::string& value);
  bool start_object(std::size_t);
  bool key(std::string& name);
  bool end_object();
  bool start_array(std::size_t);
  bool end_array();
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (error.empty()) error = e.what();
    return false;
  }

  // Called once the parser has accepted the whole text.
  bool finish();

 private:
  Place place_ = Place::document;
  Member member_ = Member::count;
  std::uint32_t seen_ = 0;
  std::size_t position_ = 0;  // element of the current chunk or file entry
  Chunk chunk_;
  std::string chunk_hash_text_;
  GameFile file_;
  // The value of a member the manifest does not use, skipped whole; its
  // objects still may not repeat a member.
  bool skipping_ = false;
  std::vector<std::set<std::string>> skipped_objects_;
  std::set<std::string> unknown_members_;

  bool fail(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }
  bool shape_error() {
    switch (place_) {
      case Place::packs:
        return fail("\"packs\" holds something that is not a string");
      case Place::chunks:
      case Place::chunk:
        return fail("chunk entry " + std::to_string(raw.body.chunks.size()) +
                    " is not [sha256, size, pack, offset, length]");
      case Place::files:
      case Place::file:
      case Place::file_chunks:
        return fail("file entry " + std::to_string(raw.body.files.size()) +
                    " is not [path, size, sha256, [chunk, ...]]");
      case Place::top:
        return fail("\"" + std::string(kMemberNames[static_cast<std::size_t>(member_)]) +
                    "\" has the wrong type");
      default:
        return fail("the manifest is not an object");
    }
  }
  bool scalar_type_error() {
    if (skip_scalar()) return true;
    return shape_error();
  }
  bool skip_scalar() {
    if (!skipping_) return false;
    if (skipped_objects_.empty()) skipping_ = false;
    return true;
  }
  void end_chunk_entry();
  void end_file_entry();
};

bool Reader::number_unsigned(json::number_unsigned_t value) {
  if (skip_scalar()) return true;
  switch (place_) {
    case Place::top:
      if (member_ != Member::format) return shape_error();
      raw.format = value;
      if (value > std::numeric_limits<std::uint32_t>::max()) {
        return fail("\"format\" is not an unsigned 32-bit number");
      }
      return true;
    case Place::chunk:
      switch (position_++) {
        case 1: chunk_.size = value; return true;
        case 2: chunk_.pack = saturated_index(value); return true;
        case 3: chunk_.offset = value; return true;
        case 4: chunk_.length = value; return true;
        default: return shape_error();
      }
    case Place::file:
      if (position_++ != 1) return shape_error();
      file_.size = value;
      return true;
    case Place::file_chunks:
      file_.chunks.push_back(saturated_index(value));
      return true;
    default:
      return shape_error();
  }
}

bool Reader::string(std::string& value) {
  if (skip_scalar()) return true;
  GameManifest& body = raw.body;
  switch (place_) {
    case Place::top:
      switch (member_) {
        case Member::game: body.game = std::move(value); return true;
        case Member::edition: body.edition = std::move(value); return true;
        case Member::label: body.label = std::move(value); return true;
        case Member::variant: body.variant = std::move(value); return true;
        case Member::exe: body.exe = std::move(value); return true;
        default: return shape_error();
      }
    case Place::packs:
      body.packs.push_back(std::move(value));
      return true;
    case Place::chunk:
      if (position_++ != 0) return shape_error();
      chunk_hash_text_ = std::move(value);
      return true;
    case Place::file:
      if (position_ == 0) {
        file_.path = std::move(value);
      } else if (position_ == 2) {
        if (auto digest = parse_digest(value)) {
          file_.sha256 = *digest;
        } else if (!raw.first_bad_file_hash) {
          raw.first_bad_file_hash = body.files.size();
        }
      } else {
        return shape_error();
      }
      ++position_;
      return true;
    default:
      return shape_error();
  }
}

bool Reader::start_object(std::size_t) {
  if (skipping_) {
    skipped_objects_.emplace_back();
    return true;
  }
  if (place_ != Place::document) return shape_error();
  place_ = Place::top;
  return true;
}

bool Reader::key(std::string& name) {
  if (skipping_) {
    if (!skipped_objects_.back().insert(name).second) {
      return fail("repeated member \"" + name + "\"");
    }
    return true;
  }
  member_ = Member::count;
  for (std::size_t i = 0; i < kMemberNames.size(); ++i) {
    if (kMemberNames[i] == name) member_ = static_cast<Member>(i);
  }
  if (member_ == Member::count) {
    // Members the launcher does not use are allowed, but once only.
    skipping_ = true;
    skipped_objects_.clear();
    return unknown_members_.insert(name).second || fail("repeated member \"" + name + "\"");
  }
  const std::uint32_t bit = 1u << static_cast<unsigned>(member_);
  if (seen_ & bit) return fail("repeated member \"" + name + "\"");
  seen_ |= bit;
  return true;
}

bool Reader::end_object() {
  if (skipping_) {
    skipped_objects_.pop_back();
    if (skipped_objects_.empty()) skipping_ = false;
    return true;
  }
  place_ = Place::done;
  return true;
}

bool Reader::start_array(std::size_t) {
  if (skipping_) {
    skipped_objects_.emplace_back();  // an array repeats nothing, but nests like an object
    return true;
  }
  switch (place_) {
    case Place::top:
      switch (member_) {
        case Member::packs: place_ = Place::packs; return true;
        case Member::chunks: place_ = Place::chunks; return true;
        case Member::files: place_ = Place::files; return true;
        default: return shape_error();
      }
    case Place::chunks:
      place_ = Place::chunk;
      position_ = 0;
      chunk_ = {};
      return true;
    case Place::files:
      place_ = Place::file;
      position_ = 0;
      file_ = {};
      return true;
    case Place::file:
      if (position_ != 3) return shape_error();
      place_ = Place::file_chunks;
      return true;
    default:
      return shape_error();
  }
}

bool Reader::end_array() {
  if (skipping_) {
    skipped_objects_.pop_back();
    if (skipped_objects_.empty()) skipping_ = false;
    return true;
  }
  switch (place_) {
    case Place::packs:
    case Place::chunks:
    case Place::files:
      place_ = Place::top;
      return true;
    case Place::chunk:
      if (position_ != 5) return shape_error();
      end_chunk_entry();
      place_ = Place::chunks;
      return true;
    case Place::file_chunks:
      ++position_;
      place_ = Place::file;
      return true;
    case Place::file:
      if (position_ != 4) return shape_error();
      end_file_entry();
      place_ = Place::files;
      return true;
    default:
      return shape_error();
  }
}

void Reader::end_chunk_entry() {
  if (auto digest = parse_digest(chunk_hash_text_)) {
    chunk_.sha256 = *digest;
  } else if (!raw.first_bad_chunk_hash) {
    raw.first_bad_chunk_hash = raw.body.chunks.size();
    raw.first_bad_chunk_hash_text = chunk_hash_text_;
  }
  raw.body.chunks.push_back(chunk_);
}

void Reader::end_file_entry() { raw.body.files.push_back(std::move(file_)); }

bool Reader::finish() {
  for (std::size_t i = 0; i < kMemberNames.size(); ++i) {
    if (!(seen_ & (1u << i))) return fail("missing member \"" + std::string(kMemberNames[i]) + "\"");
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<crypto::Sha256Digest> parse_digest(std::string_view hex) {
  crypto::Sha256Digest digest{};
  if (hex.size() != digest.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return digest;
}

std::expected<RawManifest, std::string> read_raw_manifest(std::string_view bytes) {
  // The JSON reader takes a NUL for the end of the text, which would let
  // bytes after a complete document through unseen.
  if (const void* nul = std::memchr(bytes.data(), 0, bytes.size())) {
    const auto at = static_cast<const char*>(nul) - bytes.data();
    return std::unexpected("a NUL byte at offset " + std::to_string(at));
  }
  Reader reader;
  bool accepted = false;
  try {
    accepted = json::sax_parse(bytes.begin(), bytes.end(), &reader, json::input_format_t::json,
                               /*strict=*/true);
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!accepted || !reader.finish()) return std::unexpected(std::move(reader.error));
  return std::move(reader.raw);
}

}  // namespace corvane::update
