// What an install, update or repair has to do in one game folder, worked out
// before any byte is downloaded: which files are right already, which were
// staged by an earlier run, which must be built and from where each of their
// chunks comes, which old files go, and the byte ranges left to download.
// Pure bookkeeping: files are read, nothing is written.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/hash.h"
#include "update/manifest.h"

namespace corvane::update {

// The leading whole chunks of a file's copy under "partial" that match their hashes.
struct PartialProgress {
  std::size_t chunks = 0;
  std::uint64_t bytes = 0;
};

// One pass over the disk, indexed like the manifests' file tables.
struct LocalScan {
  std::vector<std::optional<crypto::Sha256Digest>> new_hashes;  // in the game folder, right size only
  std::vector<std::optional<crypto::Sha256Digest>> old_hashes;
  // A plain file lies at the old manifest's path, reached through plain folders.
  std::vector<bool> old_exists;
  // The old path differs from a new file's path only in letter case, yet the
  // file system keeps it as an entry of its own (it tells case apart), so the
  // new file will not take its place.
  std::vector<bool> old_apart;
  std::vector<bool> staged;      // under "files" in staging, with the manifest's size and hash
  std::vector<PartialProgress> partial;
};

enum class SourceKind : std::uint8_t {
  GameOld,   // a file of the old manifest in the game folder
  GameNew,   // a file of the new manifest in the game folder
  Staged,    // a file of the new manifest under "files" in staging
  Building,  // a file of the new manifest built in this run (its "files" or "partial" copy)
  Network,   // a chunk of one of the requests
};

struct ChunkSource {
  SourceKind kind = SourceKind::Network;
  std::uint32_t file = 0;    // index into the old or new manifest's files, after `kind`
  std::uint64_t offset = 0;  // where the chunk starts in that file
};

struct FileToBuild {
  std::uint32_t file = 0;  // index into the new manifest's files
  PartialProgress partial;
  std::vector<ChunkSource> sources;  // one per chunk after the partial ones, in file order
};

// One contiguous byte range of one pack.
struct DownloadRequest {
  std::uint32_t pack = 0;
  std::uint64_t start = 0;
  std::uint64_t length = 0;  // stored bytes
  std::uint64_t size = 0;    // decoded bytes of its chunks
  std::vector<std::uint32_t> chunks;
};

struct UpdatePlan {
  std::vector<std::uint32_t> in_place;  // new manifest files
  std::vector<std::uint32_t> staged;
  std::vector<FileToBuild> to_build;    // in manifest order
  std::vector<std::uint32_t> to_remove;  // old manifest files
  std::vector<DownloadRequest> requests;  // in the order their chunks are first needed
  std::uint64_t reused = 0;
  std::uint64_t to_download = 0;
  std::uint64_t to_write = 0;
};

inline constexpr std::uint64_t kMaxRequestLength = 8 * 1024 * 1024;
inline constexpr std::uint64_t kMaxRequestSize = 64 * 1024 * 1024;
inline constexpr std::size_t kReadPiece = 1024 * 1024;

// A manifest path under a folder, in the platform's own form.
std::string path_in(std::string_view root, std::string_view manifest_path);

// The whole file's hash, read in 1 MiB pieces, when it has `expected_size`;
// none on any failure.
std::optional<crypto::Sha256Digest> hash_file(const std::string& path,
                                              std::uint64_t expected_size);

LocalScan scan_local(const std::string& game_folder, const GameManifest& next,
                     const GameManifest* old);

// Fails only when the old manifest is another game's.
std::expected<UpdatePlan, std::string> plan_update(const GameManifest& next,
                                                   const GameManifest* old,
                                                   const LocalScan& scan);

// "update plan: ..." as the log shows it.
std::string plan_summary(const UpdatePlan& plan);

}  // namespace corvane::update
