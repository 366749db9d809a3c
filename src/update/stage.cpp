#include "update/stage.h"

#include <algorithm>
#include <future>
#include <memory>
#include <utility>

#include "common/case_mapping.h"
#include "crypto/hash.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/path.h"
#include "update/file_ops.h"
#include "update/folder_tree.h"
#include "update/http.h"
#include "update/owner.h"
#include "update/power_cut.h"

namespace corvane::update {
namespace {

std::string staged_path(const StageFolders& folders, std::string_view area, std::string_view path) {
  return path_in(platform::join_path(folders.staging, area), path);
}

UpdateError file_error(const GameFile& file, const platform::OsError& error) {
  return disk_error(file.path + ": " + error.message);
}

// One area of the staging folder ("partial" or "files"), looked at and made
// through the folders it holds open.
struct StageArea {
  StageArea(const StageFolders& folders, std::string area_name)
      : name(std::move(area_name)), tree(folders.staging, name) {}
  std::string name;
  FolderTree tree;
};

// The first levels of `path`, "/" between them.
std::string first_levels(std::string_view path, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < count; ++i) {
    end = path.find('/', end == 0 ? 0 : end + 1);
    if (end == std::string_view::npos) return std::string(path);
  }
  return std::string(path.substr(0, end));
}

// A cancelled run or a restore leaves files of other releases in staging.
// Where one of them holds the place of a folder of the path, or a folder
// sits at the path itself, it goes: the staging folder is ours, and what it
// holds can be built again. A link is no leftover of ours: the look refuses
// it. Answers whether something went.
std::expected<bool, UpdateError> clear_leftover(StageArea& area, const GameFile& file,
                                                const PathLook& look) {
  std::string relative;
  if (!look.root_is_folder) {
    if (!platform::metadata_no_follow(area.tree.root())) return false;
  } else if (look.levels.empty() || look.levels.back().kind == platform::EntryKind::Folder) {
    if (look.itself() == nullptr) return false;
    relative = file.path;  // a folder where the file goes
  } else if (look.itself() == nullptr) {
    relative = first_levels(file.path, look.levels.size());  // a file where a folder goes
  } else {
    return false;  // the file's own copy
  }
  log::info(log::target::update_stage,
            "update: removed " + (relative.empty() ? area.name : area.name + "/" + relative) +
                " from the staging folder; it was in the way of " + file.path);
  area.tree.let_go(relative);
  if (auto removed = file_ops::remove_tree(area.tree.path_of(relative)); !removed) {
    return std::unexpected(file_error(file, removed.error()));
  }
  return true;
}

// The path may be written: it lies in staging through no link, and its
// folders exist. The one look down the path that checks it also tells
// whether there is anything to clear or make. Folders made here are not
// flushed: a power cut that takes one takes files the next run builds again.
std::expected<void, UpdateError> prepare_path(StageArea& area, const GameFile& file) {
  auto look = area.tree.look(file.path);
  if (!look) return std::unexpected(disk_error(file.path + ": " + look.error()));
  auto cleared = clear_leftover(area, file, *look);
  if (!cleared) return std::unexpected(cleared.error());
  if (!*cleared && look->parents_are_folders()) return {};
  const std::size_t slash = file.path.rfind('/');
  file_ops::FolderFlushes unflushed;
  auto made = area.tree.folder(slash == std::string::npos ? "" : file.path.substr(0, slash),
                               FolderTree::Make::Yes, &unflushed);
  if (!made) return std::unexpected(file_error(file, made.error()));
  return {};
}

// The file under "partial", written through a 1 MiB buffer and hashed as it
// grows.
class PartialFile {
 public:
  // A file of one chunk with the file's own hash is proven by the chunk's
  // check; hashing it again would prove nothing more.
  PartialFile(const GameFile& file, const GameManifest& m, platform::OutputFile output)
      : file_(file),
        output_(std::move(output)),
        hash_whole_(file.chunks.size() != 1 || m.chunks[file.chunks[0]].sha256 != file.sha256) {
    buffer_.reserve(kReadPiece);
  }

  // Keeps the first `bytes` (whole checked chunks) and hashes them again.
  std::expected<void, UpdateError> resume_at(std::uint64_t bytes) {
    // Cutting must never lengthen: zeros would pass for the chunks scanned.
    auto length = output_.length();
    if (!length) return std::unexpected(file_error(file_, length.error()));
    if (*length < bytes) return std::unexpected(shorter());
    if (auto cut = output_.resize(bytes); !cut) return std::unexpected(file_error(file_, cut.error()));
    if (auto start = output_.seek(0); !start) return std::unexpected(file_error(file_, start.error()));
    const auto piece = std::make_unique_for_overwrite<char[]>(kReadPiece);
    for (std::uint64_t left = bytes; left > 0;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadPiece));
      auto n = output_.read_full(piece.get(), want);
      if (!n) return std::unexpected(file_error(file_, n.error()));
      if (*n != want) return std::unexpected(shorter());
      if (hash_whole_) sha_.update(piece.get(), want);
      left -= want;
    }
    written_ = bytes;
    return {};
  }

  std::expected<void, UpdateError> add(std::string_view bytes) {
    if (hash_whole_) sha_.update(bytes);
    written_ += bytes.size();
    if (buffer_.size() + bytes.size() > kReadPiece) {
      if (auto flushed = flush(); !flushed) return flushed;
    }
    if (bytes.size() >= kReadPiece) {
      if (auto put = output_.write(bytes); !put) return std::unexpected(file_error(file_, put.error()));
      return {};
    }
    buffer_.append(bytes);
    return {};
  }

  std::expected<void, UpdateError> flush() {
    if (buffer_.empty()) return {};
    auto put = output_.write(buffer_);
    buffer_.clear();
    if (!put) return std::unexpected(file_error(file_, put.error()));
    return {};
  }

  // Everything written out, then compared with the manifest.
  std::expected<bool, UpdateError> complete() {
    if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
    auto length = output_.length();
    if (!length) return std::unexpected(file_error(file_, length.error()));
    return *length == file_.size && written_ == file_.size &&
           (!hash_whole_ || sha_.finish() == file_.sha256);
  }

  platform::OutputFile take() { return std::move(output_); }

 private:
  UpdateError shorter() const { return disk_error(file_.path + ": shorter than it was a moment ago"); }

  const GameFile& file_;
  platform::OutputFile output_;
  std::string buffer_;
  bool hash_whole_;
  crypto::Sha256 sha_;
  std::uint64_t written_ = 0;
};

// The chunks of the plan's requests, handed out in the order the plan
// expects them. One request is on the wire at a time, but the next one is
// fetched and decoded while the chunks of the current one are written.
class NetworkChunks {
 public:
  NetworkChunks(const UpdatePlan& plan, const ChunkFetch& fetch) : plan_(plan), fetch_(fetch) {}

  std::expected<std::string, UpdateError> take(std::uint32_t expected) {
    while (next_chunk_ == chunks_.size()) {
      if (!ahead_.valid() && !fetch_ahead()) {
        return std::unexpected(download_error("more chunks needed than planned"));
      }
      auto decoded = ahead_.get();
      if (!decoded) return std::unexpected(download_error(decoded.error()));
      chunks_ = std::move(*decoded);
      next_chunk_ = 0;
      fetch_ahead();
    }
    DecodedChunk& chunk = chunks_[next_chunk_++];
    if (chunk.index != expected) {
      return std::unexpected(download_error("downloads out of step with the plan"));
    }
    return std::move(chunk.bytes);
  }

  // Waits for the request on the wire, so that another download may start.
  void quiet() {
    if (ahead_.valid()) ahead_.wait();
  }

 private:
  using Decoded = std::expected<std::vector<DecodedChunk>, std::string>;

  bool fetch_ahead() {
    if (next_request_ == plan_.requests.size()) return false;
    const DownloadRequest& request = plan_.requests[next_request_++];
    ahead_ = std::async(std::launch::async, [this, &request] { return fetch_.request(request); });
    return true;
  }

  const UpdatePlan& plan_;
  const ChunkFetch& fetch_;
  std::size_t next_request_ = 0;
  std::future<Decoded> ahead_;
  std::vector<DecodedChunk> chunks_;
  std::size_t next_chunk_ = 0;
};

class Builder {
 public:
  Builder(const UpdatePlan& plan, const GameManifest& next, const GameManifest* old,
          const StageFolders& folders, const ChunkFetch& fetch,
          const std::function<void(std::uint64_t)>& written)
      : next_(next), old_(old), folders_(folders), fetch_(fetch), written_(written),
        network_(plan, fetch), partial_area_(folders, "partial"), files_area_(folders, "files"),
        built_(next.files.size(), false),
        in_flight_(next.files.size(), false), program_(fold_key(next.exe)) {
    for (std::uint32_t i : plan.staged) built_[i] = true;
  }

  std::expected<void, UpdateError> build(const FileToBuild& build) {
    const GameFile& file = next_.files[build.file];
    const std::string partial = staged_path(folders_, "partial", file.path);
    const std::string done = staged_path(folders_, "files", file.path);
    for (StageArea* area : {&partial_area_, &files_area_}) {
      if (auto ready = prepare_path(*area, file); !ready) return ready;
    }
    auto output = platform::OutputFile::open(partial);
    if (!output) return std::unexpected(file_error(file, output.error()));
    if (fold_key(file.path) == program_) {
      if (auto runnable = output->make_executable(); !runnable) {
        return std::unexpected(file_error(file, runnable.error()));
      }
    }
    PartialFile target(file, next_, std::move(*output));
    if (auto resumed = target.resume_at(build.partial.bytes); !resumed) return resumed;

    for (std::size_t n = 0; n < build.sources.size(); ++n) {
      const std::uint32_t index = file.chunks[build.partial.chunks + n];
      auto bytes = chunk_bytes(build, index, build.sources[n], partial, target);
      if (!bytes) return std::unexpected(bytes.error());
      if (auto added = target.add(*bytes); !added) return added;
      if (written_) written_(bytes->size());
    }

    auto matches = target.complete();
    if (!matches) return std::unexpected(matches.error());
    if (!*matches) {
      (void)target.take().close();
      (void)platform::remove_file(partial);
      return std::unexpected(download_error(file.path + " does not match the manifest after building it"));
    }
    batch_.files.push_back({build.file, partial, done});
    batch_.outputs.push_back(target.take());
    batch_.bytes += file.size;
    if (batch_.outputs.size() < kBatchFiles && batch_.bytes < kBatchBytes) return {};
    return hand_over();
  }

  // Makes every finished file durable and counts it as built; for the end
  // of the run.
  std::expected<void, UpdateError> settle() {
    if (auto settled = settled_in_flight(); !settled) return settled;
    Batch last = std::exchange(batch_, {});
    if (auto settled = settle_batch(next_, last); !settled) return settled;
    mark_built(last);
    return {};
  }

 private:
  struct Finished {
    std::uint32_t file;
    std::string partial;
    std::string done;
  };
  struct Batch {
    std::vector<Finished> files;
    std::vector<platform::OutputFile> outputs;
    std::uint64_t bytes = 0;
  };

  // Makes the batch's files durable together, then moves each to "files",
  // where it counts as built. Until then a finished file is read under
  // "partial", and a stop leaves it there whole for the next run to move.
  static std::expected<void, UpdateError> settle_batch(const GameManifest& next, Batch& batch) {
    if (batch.files.empty()) return {};
    const GameFile& first = next.files[batch.files.front().file];
    if (auto synced = platform::sync_all(batch.outputs); !synced) {
      return std::unexpected(file_error(first, synced.error()));
    }
    for (std::size_t i = 0; i < batch.files.size(); ++i) {
      const GameFile& file = next.files[batch.files[i].file];
      if (auto closed = batch.outputs[i].close(); !closed) {
        return std::unexpected(file_error(file, closed.error()));
      }
      if (auto moved = platform::rename_path(batch.files[i].partial, batch.files[i].done,
                                             platform::Replace::Yes);
          !moved) {
        return std::unexpected(file_error(file, moved.error()));
      }
      // Never flushed here: a file whose move a power cut takes back is
      // found whole under "partial", and the swap flushes the folders of
      // every file it takes from "files".
      power_cut::renamed(batch.files[i].partial, batch.files[i].done);
    }
    return {};
  }

  // The wait for the disk runs beside the building of the next files rather
  // than stalling it; one batch at a time is in flight, so memory and open
  // files stay bounded.
  std::expected<void, UpdateError> hand_over() {
    if (auto settled = settled_in_flight(); !settled) return settled;
    for (const Finished& finished : batch_.files) in_flight_[finished.file] = true;
    flying_ = std::make_unique<Batch>(std::exchange(batch_, {}));
    settling_ = std::async(std::launch::async,
                           [&next = next_, &batch = *flying_] { return settle_batch(next, batch); });
    return {};
  }

  // Waits for the batch in flight, if any, and counts its files as built.
  std::expected<void, UpdateError> settled_in_flight() {
    if (!settling_.valid()) return {};
    auto settled = settling_.get();
    for (const Finished& finished : flying_->files) in_flight_[finished.file] = false;
    if (!settled) return settled;
    mark_built(*flying_);
    flying_.reset();
    return {};
  }

  void mark_built(const Batch& batch) {
    for (const Finished& finished : batch.files) built_[finished.file] = true;
  }

  std::expected<std::string, UpdateError> chunk_bytes(const FileToBuild& build, std::uint32_t index,
                                                      const ChunkSource& source,
                                                      const std::string& partial,
                                                      PartialFile& target) {
    const Chunk& chunk = next_.chunks[index];
    if (source.kind == SourceKind::Network) return network_.take(index);
    std::optional<std::string> bytes;
    if (source.kind == SourceKind::Building) {
      std::string path = partial;
      if (source.file == build.file) {
        if (auto flushed = target.flush(); !flushed) return std::unexpected(flushed.error());
      } else {
        if (in_flight_[source.file]) {
          if (auto settled = settled_in_flight(); !settled) return std::unexpected(settled.error());
        }
        path = built_[source.file] ? staged_path(folders_, "files", next_.files[source.file].path)
                                   : staged_path(folders_, "partial", next_.files[source.file].path);
      }
      bytes = read_local_chunk(path, source.offset, chunk);
    } else {
      const std::string path = local_path(source);
      bytes = read_local_chunk(path, source.offset, chunk);
      if (!bytes) {
        log::warn(log::target::update_stage, "update: chunk " + short_name(chunk.sha256) +
                                                 " is not intact in " + last_component(path) +
                                                 "; downloading it");
      }
    }
    if (bytes) return std::move(*bytes);
    network_.quiet();
    auto fetched = fetch_.chunk(index);
    if (!fetched) return std::unexpected(download_error(fetched.error()));
    return std::move(*fetched);
  }

  std::string local_path(const ChunkSource& source) const {
    switch (source.kind) {
      case SourceKind::GameOld:
        return path_in(folders_.game, old_->files[source.file].path);
      case SourceKind::Staged:
        return staged_path(folders_, "files", next_.files[source.file].path);
      default:
        return path_in(folders_.game, next_.files[source.file].path);
    }
  }

  const GameManifest& next_;
  const GameManifest* old_;
  const StageFolders& folders_;
  const ChunkFetch& fetch_;
  const std::function<void(std::uint64_t)>& written_;
  // One volume flush per batch costs less than a flush per small file.
  static constexpr std::size_t kBatchFiles = 256;
  static constexpr std::uint64_t kBatchBytes = 64 * 1024 * 1024;

  NetworkChunks network_;
  StageArea partial_area_;
  StageArea files_area_;
  std::vector<bool> built_;
  std::vector<bool> in_flight_;  // in the batch being made durable
  const std::string program_;    // the fold key of the release's program
  Batch batch_;
  std::unique_ptr<Batch> flying_;
  // Declared last, so that it is waited for before what it works on goes.
  std::future<std::expected<void, UpdateError>> settling_;
};

}  // namespace

ChunkFetch fetch_through(PackDownloads& downloads) {
  return {[&downloads](const DownloadRequest& request) { return downloads.download_request(request); },
          [&downloads](std::uint32_t chunk) { return downloads.download_chunk(chunk); }};
}

std::optional<std::string> read_local_chunk(const std::string& path, std::uint64_t offset,
                                            const Chunk& chunk) {
  auto file = platform::InputFile::open(path);
  if (!file || file->size() < offset || file->size() - offset < chunk.size) return std::nullopt;
  if (!file->seek(offset)) return std::nullopt;
  std::string bytes;
  bool whole = false;
  // Read over, never zero-filled first: only a whole read is kept.
  bytes.resize_and_overwrite(static_cast<std::size_t>(chunk.size),
                             [&file, &whole](char* buffer, std::size_t size) -> std::size_t {
                               auto n = file->read_full(buffer, size);
                               whole = n && *n == size;
                               return whole ? size : 0;
                             });
  if (!whole || crypto::sha256(bytes) != chunk.sha256) return std::nullopt;
  return bytes;
}

std::expected<std::size_t, UpdateError> build_files(const UpdatePlan& plan, const GameManifest& next,
                                                    const GameManifest* old,
                                                    const StageFolders& folders,
                                                    const ChunkFetch& fetch,
                                                    const std::function<void(std::uint64_t)>& written) {
  Builder builder(plan, next, old, folders, fetch, written);
  for (const FileToBuild& build : plan.to_build) {
    if (auto built = builder.build(build); !built) return std::unexpected(built.error());
  }
  if (auto settled = builder.settle(); !settled) return std::unexpected(settled.error());
  return plan.to_build.size();
}

}  // namespace corvane::update
