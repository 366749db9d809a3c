#include "update/plan.h"

#include <bit>
#include <optional>
#include <unordered_set>

#include "common/case_mapping.h"
#include "crypto/digest_hash.h"
#include "update/update_error.h"

namespace corvane::update {
namespace {

using Digest = crypto::Sha256Digest;

using crypto::DigestHash;

// Each distinct chunk hash of the new manifest gets a number of its own (that
// of the first chunk entry holding it), found through an open-addressing table
// of entry numbers, so that sources are looked up by number rather than kept
// in a node per chunk.
class ChunkNumbers {
 public:
  explicit ChunkNumbers(const GameManifest& m)
      : m_(m), slots_(std::bit_ceil(2 * m.chunks.size() + 2), 0), first_(m.chunks.size()) {
    for (std::uint32_t i = 0; i < m.chunks.size(); ++i) {
      std::uint32_t& slot = slots_[find(m.chunks[i].sha256)];
      if (slot == 0) slot = i + 1;
      first_[i] = slot - 1;
    }
  }

  std::uint32_t of_entry(std::uint32_t chunk) const { return first_[chunk]; }
  // The number of a hash, if the new manifest has it at all.
  std::optional<std::uint32_t> of_hash(const Digest& hash) const {
    const std::uint32_t slot = slots_[find(hash)];
    if (slot == 0) return std::nullopt;
    return slot - 1;
  }
  std::size_t size() const { return first_.size(); }

 private:
  std::size_t find(const Digest& hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = DigestHash{}(hash) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = slots_[slot];
      if (entry == 0 || m_.chunks[entry - 1].sha256 == hash) return slot;
    }
  }

  const GameManifest& m_;
  std::vector<std::uint32_t> slots_;  // 1 + chunk entry number; 0 for an empty slot
  std::vector<std::uint32_t> first_;  // by chunk entry: the number of its hash
};

// The first source registered for each chunk hash is the one used; hashes the
// new manifest does not name are never asked for and are not kept.
class Sources {
 public:
  explicit Sources(const ChunkNumbers& numbers) : numbers_(numbers), found_(numbers.size()) {}

  void offer(const Digest& hash, const ChunkSource& source) {
    if (auto number = numbers_.of_hash(hash)) offer(*number, source);
  }
  void offer(std::uint32_t number, const ChunkSource& source) {
    if (!found_[number]) found_[number] = source;
  }
  const std::optional<ChunkSource>& of(std::uint32_t number) const { return found_[number]; }

 private:
  const ChunkNumbers& numbers_;
  std::vector<std::optional<ChunkSource>> found_;
};

void register_file(Sources& sources, const GameManifest& m, std::uint32_t file, SourceKind kind) {
  std::uint64_t offset = 0;
  for (std::uint32_t index : m.files[file].chunks) {
    const Chunk& chunk = m.chunks[index];
    sources.offer(chunk.sha256, ChunkSource{kind, file, offset});
    offset += chunk.size;
  }
}

bool right(const std::optional<Digest>& current, const GameFile& file) {
  return current == file.sha256;
}
bool wrong_but_right_size(const std::optional<Digest>& current, const GameFile& file) {
  return current && *current != file.sha256;
}

// Known good first, then files of the right size whose bytes may still hold
// good chunks (checked when they are read); old before new within a pass.
Sources known_sources(const GameManifest& next, const GameManifest* old, const LocalScan& scan,
                      const ChunkNumbers& numbers) {
  Sources sources(numbers);
  const auto count = static_cast<std::uint32_t>(next.files.size());
  const auto old_count = old ? static_cast<std::uint32_t>(old->files.size()) : 0u;
  for (std::uint32_t i = 0; i < old_count; ++i) {
    if (right(scan.old_hashes[i], old->files[i])) register_file(sources, *old, i, SourceKind::GameOld);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (right(scan.new_hashes[i], next.files[i])) register_file(sources, next, i, SourceKind::GameNew);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (scan.staged[i]) register_file(sources, next, i, SourceKind::Staged);
  }
  // A file whose bytes are another file the old release lists holds exactly
  // that file's chunks, known already; a one-chunk file's one chunk is the
  // whole file, whose hash is wrong. Offering either would only cost a read
  // and leave the chunk out of the planned downloads.
  std::unordered_set<Digest, DigestHash> old_contents;
  for (std::uint32_t i = 0; i < old_count; ++i) old_contents.insert(old->files[i].sha256);
  auto may_hold_chunks = [&](const std::optional<Digest>& current, const GameFile& file) {
    return wrong_but_right_size(current, file) && file.chunks.size() > 1 &&
           !old_contents.contains(*current);
  };
  for (std::uint32_t i = 0; i < old_count; ++i) {
    if (may_hold_chunks(scan.old_hashes[i], old->files[i])) {
      register_file(sources, *old, i, SourceKind::GameOld);
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (may_hold_chunks(scan.new_hashes[i], next.files[i])) {
      register_file(sources, next, i, SourceKind::GameNew);
    }
  }
  return sources;
}

class RequestGrouper {
 public:
  explicit RequestGrouper(const GameManifest& m) : m_(m) {}

  void add(std::uint32_t index) {
    const Chunk& chunk = m_.chunks[index];
    if (requests_.empty() || !joins(requests_.back(), chunk)) {
      requests_.push_back({chunk.pack, chunk.offset, 0, 0, {}});
    }
    DownloadRequest& request = requests_.back();
    request.length += chunk.length;
    request.size += chunk.size;
    request.chunks.push_back(index);
  }

  std::vector<DownloadRequest> take() { return std::move(requests_); }

 private:
  static bool joins(const DownloadRequest& r, const Chunk& c) {
    return c.pack == r.pack && c.offset == r.start + r.length &&
           r.length + c.length <= kMaxRequestLength && r.size + c.size <= kMaxRequestSize;
  }
  const GameManifest& m_;
  std::vector<DownloadRequest> requests_;
};

}  // namespace

std::expected<UpdatePlan, std::string> plan_update(const GameManifest& next,
                                                   const GameManifest* old,
                                                   const LocalScan& scan) {
  if (old != nullptr && old->game != next.game) {
    return std::unexpected(old->game + " is installed here, not " + next.game);
  }
  UpdatePlan plan;
  std::vector<std::uint32_t> building_order;
  const auto count = static_cast<std::uint32_t>(next.files.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    if (right(scan.new_hashes[i], next.files[i])) {
      plan.in_place.push_back(i);
    } else if (scan.staged[i]) {
      plan.staged.push_back(i);
    } else {
      building_order.push_back(i);
    }
  }
  if (old != nullptr) {
    std::unordered_set<std::string> wanted;
    wanted.reserve(next.files.size());
    for (const GameFile& file : next.files) wanted.insert(fold_key(file.path));
    for (std::uint32_t i = 0; i < old->files.size(); ++i) {
      const bool apart = i < scan.old_apart.size() && scan.old_apart[i];
      if (scan.old_exists[i] && (apart || !wanted.contains(fold_key(old->files[i].path)))) {
        plan.to_remove.push_back(i);
      }
    }
  }

  const ChunkNumbers numbers(next);
  const Sources known = known_sources(next, old, scan, numbers);
  Sources building(numbers);
  RequestGrouper grouper(next);
  for (std::uint32_t i : building_order) {
    const GameFile& file = next.files[i];
    FileToBuild build{i, scan.partial[i], {}};
    build.sources.reserve(file.chunks.size() - std::min(file.chunks.size(), build.partial.chunks));
    std::uint64_t offset = 0;
    for (std::size_t n = 0; n < file.chunks.size(); ++n) {
      const Chunk& chunk = next.chunks[file.chunks[n]];
      const std::uint32_t number = numbers.of_entry(file.chunks[n]);
      const ChunkSource here{SourceKind::Building, i, offset};
      offset += chunk.size;
      if (n < build.partial.chunks) {
        building.offer(number, here);
        continue;
      }
      if (const auto& local = known.of(number)) {
        build.sources.push_back(*local);
        plan.reused += chunk.size;
      } else if (const auto& built = building.of(number)) {
        build.sources.push_back(*built);
      } else {
        build.sources.push_back({SourceKind::Network, 0, 0});
        building.offer(number, here);
        grouper.add(file.chunks[n]);
      }
    }
    plan.to_write += file.size - build.partial.bytes;
    plan.to_build.push_back(std::move(build));
  }
  plan.requests = grouper.take();
  for (const DownloadRequest& request : plan.requests) plan.to_download += request.length;
  return plan;
}

std::string plan_summary(const UpdatePlan& plan) {
  return "update plan: " + std::to_string(plan.in_place.size()) + " files in place, " +
         std::to_string(plan.staged.size()) + " staged before, " +
         std::to_string(plan.to_build.size()) + " to build, " +
         std::to_string(plan.to_remove.size()) + " to remove; " + megabytes(plan.reused) +
         " MB reused, " + megabytes(plan.to_download) + " MB to download in " +
         std::to_string(plan.requests.size()) + " requests, " + megabytes(plan.to_write) +
         " MB to write";
}

}  // namespace corvane::update
