// Chunks out of the bytes of one download request: each Brotli stream
// unpacked under a cap and checked against its hash before anything is
// written.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/manifest.h"
#include "update/plan.h"

namespace corvane::update {

struct DecodedChunk {
  std::uint32_t index = 0;  // into the manifest's chunks
  std::string bytes;
};

// "0123456789ab": how messages name a chunk or a pack.
std::string short_name(const crypto::Sha256Digest& digest);

// One chunk's stored bytes unpacked and checked; fails with
// "chunk {chunk} does not unpack: {error}" or "chunk {chunk} does not match its hash".
std::expected<std::string, std::string> unpack_chunk(std::string_view stored, const Chunk& chunk);

// The request's chunks in its order, or the first chunk's failure.
std::expected<std::vector<DecodedChunk>, std::string> decode_request(
    const GameManifest& manifest, const DownloadRequest& request, std::string_view bytes);

}  // namespace corvane::update
