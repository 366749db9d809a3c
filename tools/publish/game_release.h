// A game release as the members area serves it: the signed manifest
// "manifests/{game}/{label}.json" (with ".minisig" beside it) and the packs it
// needs, "packs/{name}", each named by the SHA-256 of its bytes. Chunks that
// an earlier release in the same output folder already packed are referenced
// where they lie, so a new release adds only its new chunks. Files are read,
// chunked and compressed as they stream past and packs are written as they
// fill, so only the chunk index is held: a game of any size can be published.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "publish/chunker.h"
#include "publish/minisign_files.h"
#include "publish/pack_writer.h"

namespace corvane::publish {

struct ReleaseInfo {
  std::string game;
  std::string edition;  // "base" or "deluxe"
  std::string label;
  std::string variant;
  std::string exe;
};

struct ReleaseSummary {
  std::size_t files = 0;
  std::size_t chunks = 0;
  std::size_t new_chunks = 0;
  std::uint64_t size = 0;          // of the game's files
  std::uint64_t new_pack_bytes = 0;  // written to new packs by this release
};

// Why the launcher would never fetch a manifest of `size` bytes (it reads at
// most `update::kMaxManifestBytes`); none when it would.
std::optional<std::string> unfetchable_manifest(std::uint64_t size);

// Refuses, before writing anything, a release whose names, paths or program
// the launcher would refuse; a release refused only once it is packed (its
// manifest too large) takes back the packs it added.
std::expected<ReleaseSummary, std::string> build_game_release(
    const std::filesystem::path& source, const std::filesystem::path& output,
    const ReleaseInfo& info, const SecretKey& key, const std::string& trusted_comment,
    const ChunkSizes& sizes = {});

}  // namespace corvane::publish
