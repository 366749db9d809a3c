#include <memory>
#include <unordered_map>

#include "common/case_mapping.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/path.h"
#include "update/owner.h"
#include "update/parallel.h"
#include "update/plan.h"

namespace corvane::update {
namespace {

using Digest = crypto::Sha256Digest;

// Hashes each path of the game folder once, whichever manifest asks first;
// a second entry of another size gets no hash, as its size cannot match.
class GameFolderHashes {
 public:
  GameFolderHashes(std::string folder, bool folder_exists)
      : folder_(std::move(folder)), folder_exists_(folder_exists) {}

  // Looks the path up; a plain file of this size is hashed by hash_wanted().
  void want(const std::string& path, std::uint64_t size) {
    // A fresh install has no folder: nothing to look up or remember.
    if (!folder_exists_) return;
    auto found = known_.find(path);
    if (found == known_.end()) found = known_.emplace(path, look_up(path)).first;
    Known& known = found->second;
    if (known.size == size && !known.wanted) {
      known.wanted = true;
      wanted_.push_back({&found->first, &known});
    }
  }

  // Every wanted file hashed, on every core; nothing is added to the table
  // meanwhile, so each thread writes only its own entry.
  void hash_wanted() {
    for_each_index(wanted_.size(), [this](std::size_t i) {
      Known& known = *wanted_[i].known;
      known.digest = hash_file(path_in(folder_, *wanted_[i].path), *known.size);
    });
    wanted_.clear();
  }

  // The hash of a path wanted before hash_wanted() ran, when its size is `size`.
  std::optional<Digest> of(const std::string& path, std::uint64_t size) const {
    auto found = known_.find(path);
    if (found == known_.end() || found->second.size != size) return std::nullopt;
    return found->second.digest;
  }

  // A plain file reached through plain folders. Anything else at a path of
  // the game's is the player's: a folder made there, a link, or whatever
  // lies below a linked folder, which is outside the game folder.
  bool game_file(const std::string& path) {
    auto found = known_.find(path);
    if (found == known_.end() || !found->second.size) return false;
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      if (!plain_folder(path.substr(0, slash))) return false;
    }
    return true;
  }

 private:
  struct Known {
    std::optional<std::uint64_t> size;  // of a plain file only
    bool wanted = false;
    std::optional<Digest> digest;
  };
  struct Wanted {
    const std::string* path;
    Known* known;
  };

  Known look_up(const std::string& path) const {
    Known known;
    if (!folder_exists_) return known;
    auto meta = platform::metadata_no_follow(path_in(folder_, path));
    if (meta && !meta->is_link && meta->kind == platform::EntryKind::File) known.size = meta->size;
    return known;
  }

  bool plain_folder(const std::string& folder) {
    auto found = plain_folders_.find(folder);
    if (found == plain_folders_.end()) {
      found = plain_folders_.emplace(folder, is_plain_folder(path_in(folder_, folder))).first;
    }
    return found->second;
  }

  std::string folder_;
  bool folder_exists_;
  std::unordered_map<std::string, Known> known_;
  std::vector<Wanted> wanted_;
  std::unordered_map<std::string, bool> plain_folders_;  // by "/" path in the game folder
};

// Leading chunks of the copy under "partial" whose bytes match, stopping at
// the first that differs or cannot be read whole.
PartialProgress partial_progress(const std::string& path, const GameManifest& m,
                                 const GameFile& file) {
  PartialProgress progress;
  auto input = platform::InputFile::open(path);
  if (!input) return progress;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadPiece);
  crypto::Sha256 sha;
  for (std::uint32_t index : file.chunks) {
    const Chunk& chunk = m.chunks[index];
    std::uint64_t left = chunk.size;
    while (left > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadPiece));
      auto n = input->read_full(buffer.get(), want);
      if (!n || *n != want) return progress;
      sha.update(buffer.get(), want);
      left -= want;
    }
    if (sha.finish() != chunk.sha256) return progress;
    ++progress.chunks;
    progress.bytes += chunk.size;
  }
  return progress;
}

}  // namespace

std::optional<Digest> hash_file(const std::string& path, std::uint64_t expected_size) {
  auto file = platform::InputFile::open(path);
  if (!file || file->size() != expected_size) return std::nullopt;
  crypto::Sha256 sha;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadPiece);
  std::uint64_t total = 0;
  for (;;) {
    auto n = file->read(buffer.get(), kReadPiece);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    sha.update(buffer.get(), *n);
    total += *n;
  }
  if (total != expected_size) return std::nullopt;
  return sha.finish();
}

std::string path_in(std::string_view root, std::string_view manifest_path) {
  std::string native(manifest_path);
  for (char& c : native) {
    if (c == '/') c = platform::kPathSeparator;
  }
  return platform::join_path(root, native);
}

namespace {

// Old files whose paths a new file's path matches but for letter case, and
// which are entries of their own: only a file system that tells case apart
// keeps two such files, and there the new file does not replace the old one.
std::vector<bool> old_files_apart(const std::string& game_folder, const GameManifest& next,
                                  const GameManifest& old, const std::vector<bool>& old_exists) {
  std::unordered_map<std::string, const std::string*> new_paths;
  new_paths.reserve(next.files.size());
  for (const GameFile& file : next.files) new_paths.emplace(fold_key(file.path), &file.path);
  std::vector<bool> apart(old.files.size(), false);
  for (std::size_t i = 0; i < old.files.size(); ++i) {
    const std::string& path = old.files[i].path;
    const auto found = new_paths.find(fold_key(path));
    if (!old_exists[i] || found == new_paths.end() || *found->second == path) continue;
    apart[i] = !platform::same_entry(path_in(game_folder, path),
                                     path_in(game_folder, *found->second));
  }
  return apart;
}

}  // namespace

LocalScan scan_local(const std::string& game_folder, const GameManifest& next,
                     const GameManifest* old) {
  const std::string staging = sibling_folder(game_folder, Purpose::Staging);
  const std::string staged_root = platform::join_path(staging, "files");
  const std::string partial_root = platform::join_path(staging, "partial");
  // A fresh install looks up nothing: no folder, no file in it.
  const bool any_staged = is_plain_folder(staged_root);
  const bool any_partial = is_plain_folder(partial_root);
  GameFolderHashes hashes(game_folder, is_plain_folder(game_folder));
  for (const GameFile& file : next.files) hashes.want(file.path, file.size);
  if (old != nullptr) {
    for (const GameFile& file : old->files) hashes.want(file.path, file.size);
  }
  hashes.hash_wanted();

  LocalScan scan;
  const std::size_t count = next.files.size();
  scan.new_hashes.resize(count);
  std::vector<char> staged(count, 0);
  scan.partial.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    scan.new_hashes[i] = hashes.of(next.files[i].path, next.files[i].size);
  }
  // What staging holds of the files still needed, on every core too.
  if (any_staged || any_partial) {
    for_each_index(count, [&](std::size_t i) {
      const GameFile& file = next.files[i];
      if (scan.new_hashes[i] == file.sha256) return;
      staged[i] =
          any_staged && hash_file(path_in(staged_root, file.path), file.size) == file.sha256;
      if (!staged[i] && any_partial) {
        scan.partial[i] = partial_progress(path_in(partial_root, file.path), next, file);
      }
    });
  }
  scan.staged.assign(staged.begin(), staged.end());
  if (old != nullptr) {
    scan.old_hashes.resize(old->files.size());
    scan.old_exists.resize(old->files.size());
    for (std::size_t i = 0; i < old->files.size(); ++i) {
      const GameFile& file = old->files[i];
      scan.old_hashes[i] = hashes.of(file.path, file.size);
      scan.old_exists[i] = hashes.game_file(file.path);
    }
    scan.old_apart = old_files_apart(game_folder, next, *old, scan.old_exists);
  }
  return scan;
}

}  // namespace corvane::update
