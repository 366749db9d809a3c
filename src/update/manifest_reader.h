// The manifest's JSON read into records as it streams past, without building
// a document tree. Types and shape are checked here; values are judged by the
// validation in manifest.cpp.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/manifest.h"

namespace corvane::update {

struct RawManifest {
  std::uint64_t format = 0;
  GameManifest body;  // as written, not yet validated
  // Hashes are held as bytes, so a hash text that is not 64 lowercase
  // hexadecimal digits cannot be kept in the table. Only the first of each
  // table is remembered: validation stops at the first failing entry, and no
  // later entry can fail before it.
  std::optional<std::size_t> first_bad_chunk_hash;
  std::string first_bad_chunk_hash_text;
  std::optional<std::size_t> first_bad_file_hash;
};

// Fails with the reader's description of what is wrong; a repeated or
// missing member, a value of the wrong type or shape, or anything after the
// document makes the text unreadable.
std::expected<RawManifest, std::string> read_raw_manifest(std::string_view bytes);

// 64 lowercase hexadecimal digits into bytes; nothing for any other text.
std::optional<crypto::Sha256Digest> parse_digest(std::string_view hex);

}  // namespace corvane::update
