// Staging: every file the plan builds, assembled beside the game folder chunk
// by chunk from local copies and downloaded packs. A file grows under
// "partial" by whole checked chunks and moves to "files" only once its size
// and hash are the manifest's and its data is on the disk, so a run stopped
// anywhere resumes from its last whole chunk.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "update/decode.h"
#include "update/manifest.h"
#include "update/plan.h"
#include "update/update_error.h"

namespace corvane::update {

// Where the network chunks come from: one request of the plan at a time, or a
// single chunk when a local source turned out not to be intact. Requests run
// on a thread of their own, one after another, ahead of the writing; a single
// chunk is fetched only while no request is under way.
struct ChunkFetch {
  std::function<std::expected<std::vector<DecodedChunk>, std::string>(const DownloadRequest&)>
      request;
  std::function<std::expected<std::string, std::string>(std::uint32_t chunk)> chunk;
};

class PackDownloads;
ChunkFetch fetch_through(PackDownloads& downloads);

// The folders a run reads and builds in.
struct StageFolders {
  std::string game;     // the game folder (old and new files in place)
  std::string staging;  // its "{name}.update" sibling, already claimed
};

// The chunk's bytes at `offset` of a local file, only when they are whole and
// have the chunk's hash.
std::optional<std::string> read_local_chunk(const std::string& path, std::uint64_t offset,
                                            const Chunk& chunk);

// Builds the plan's files in its order; answers how many were built.
// `written`, when set, hears of every chunk's bytes as they are written.
std::expected<std::size_t, UpdateError> build_files(
    const UpdatePlan& plan, const GameManifest& next, const GameManifest* old,
    const StageFolders& folders, const ChunkFetch& fetch,
    const std::function<void(std::uint64_t)>& written = {});

}  // namespace corvane::update
