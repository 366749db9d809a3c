// The game manifest: one release of one game, file by file and chunk by
// chunk. Read as a stream (a manifest may list half a million files) and
// validated once, before any byte is downloaded; the rest of the engine trusts
// a `GameManifest`.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/hash.h"
#include "signature/signature.h"

namespace corvane::update {

struct Chunk {
  crypto::Sha256Digest sha256{};  // of the decoded bytes
  std::uint64_t size = 0;         // decoded bytes
  std::uint64_t offset = 0;       // where its Brotli stream starts in its pack
  std::uint64_t length = 0;       // bytes of that stream
  std::uint32_t pack = 0;         // index into GameManifest::packs
};

struct GameFile {
  std::string path;  // relative, "/"-separated, checked by is_game_path
  std::uint64_t size = 0;
  crypto::Sha256Digest sha256{};
  std::vector<std::uint32_t> chunks;  // indices into GameManifest::chunks, in file order
};

struct GameManifest {
  std::string game;
  std::string edition;
  std::string label;
  std::string variant;
  std::string exe;
  std::vector<std::string> packs;  // 64 lowercase hexadecimal digits each
  std::vector<Chunk> chunks;
  std::vector<GameFile> files;
};

inline constexpr std::uint64_t kMaxChunkSize = 16 * 1024 * 1024;
inline constexpr std::uint64_t kMaxChunkLength = kMaxChunkSize + 4096;
inline constexpr std::size_t kMaxFiles = 500'000;
inline constexpr std::uint64_t kMaxManifestBytes = 64 * 1024 * 1024;
// Chunk references of all files together. A file may name one chunk many
// times, so without it a manifest within its byte cap could ask a plan for
// tens of millions of chunk sources (some 640 MB); 4 Mi of them keep a plan
// near 100 MB and leave room for 4 TiB of game at the publisher's 1 MiB chunks.
inline constexpr std::size_t kMaxChunkReferences = 4 * 1024 * 1024;

// Reads and validates a manifest whose bytes are already trusted. Fails with
// "unreadable manifest: {error}" or the first validation failure's text.
std::expected<GameManifest, std::string> parse_manifest(std::string_view bytes);

// Checks the signature over the exact bytes first, then reads and validates.
std::expected<GameManifest, std::string> parse_signed_manifest(
    std::string_view bytes, std::string_view signature_text, const signature::PublicKey& key);

// A file path a manifest may name: one that means the same file on every
// supported system and can never leave the game folder.
bool is_game_path(std::string_view path);

// "0.0.5.1d": two to five dot-separated parts of 1 to 9 digits, then one
// lowercase letter (the edition's). Only such labels name kept manifests.
bool is_release_label(std::string_view label);

// A text in double quotes with quotes, backslashes and control characters
// escaped, so that a hostile path cannot disguise itself in a message.
std::string quoted(std::string_view text);

}  // namespace corvane::update
