/*
 * Builds a game release: files are cut into chunks, chunks not seen before are compressed into new
 * packs, and a signed manifest says where each one lies. earlier_chunks collects what older
 * releases in the output already hold, so that unchanged content is referred to and not packed
 * again. ReleaseBuilder then takes files one by one through Window, first_cut, the compress queue
 * and the pack writer. Its finish must run before manifest, which needs the pack names. Packs
 * reach the disk first and the manifest last, and a refusal before the manifest stage removes the
 * new packs.
 */
#include "publish/game_release.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "common/folder_name.h"
#include "crypto/digest_hash.h"
#include "crypto/hash.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "publish/compress_queue.h"
#include "publish/manifest_text.h"
#include "update/manifest.h"

namespace corvane::publish {
namespace {

namespace fs = std::filesystem;
using Digest = crypto::Sha256Digest;

using crypto::DigestHash;

// Where a chunk's stream lies: in a pack of an earlier release or in one of
// this release's new packs (by number, named once it is complete).
struct Placed {
  // Chooses the list that `pack` counts in: Earlier::packs when true, the pack writer's names when
  // false. Offset and length describe the compressed stream, not the chunk's own bytes.
  bool earlier = false;
  std::uint32_t pack = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Chunks already packed by earlier releases in the output folder, when their
// pack is still there.
struct Earlier {
  // Each name appears once, even when several manifests use the pack; a Placed with `earlier` set
  // refers to it by its position here.
  std::vector<std::string> packs;
  std::unordered_map<Digest, Placed, DigestHash> chunks;
};

std::expected<Earlier, std::string> earlier_chunks(const fs::path& output) {
  Earlier earlier;
  std::unordered_map<std::string, std::uint32_t> pack_numbers;
  const fs::path manifests = output / "manifests";
  std::error_code error;
  // No manifests folder means nothing was released here before, so every chunk will be new.
  if (!fs::exists(manifests, error)) return earlier;
  for (fs::recursive_directory_iterator it(manifests, error), end; !error && it != end;
       it.increment(error)) {
    // Signatures lie beside the manifests as "label.json.minisig"; their extension is ".minisig",
    // so they are passed over.
    if (!it->is_regular_file() || it->path().extension() != ".json") continue;
    auto bytes = platform::read_file(it->path().string(), update::kMaxManifestBytes);
    if (!bytes) return std::unexpected(bytes.error().text());
    auto manifest = update::parse_manifest(*bytes);
    if (!manifest) return std::unexpected(it->path().string() + ": " + manifest.error());
    // Translates this manifest's pack numbers into positions in Earlier::packs, with no value
    // where the pack is gone. If a manifest lists packs A and B, A was deleted and B is already
    // known as 3, this becomes {none, 3}, and chunks lying in A are not offered for reuse.
    std::vector<std::optional<std::uint32_t>> numbers(manifest->packs.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const std::string& name = manifest->packs[i];
      if (!fs::exists(output / "packs" / name)) continue;
      // The size before the push is the position the new name will get. A name that is already
      // known keeps its number, and `added` is false.
      auto [found, added] = pack_numbers.try_emplace(name, earlier.packs.size());
      if (added) earlier.packs.push_back(name);
      numbers[i] = found->second;
    }
    for (const update::Chunk& c : manifest->chunks) {
      if (!numbers[c.pack]) continue;
      // When several releases hold the same chunk, the first place found stays; any of them gives
      // the same bytes.
      earlier.chunks.try_emplace(c.sha256, Placed{true, *numbers[c.pack], c.offset, c.length});
    }
  }
  if (error) return std::unexpected(manifests.string() + ": " + error.message());
  return earlier;
}

std::expected<std::vector<std::pair<std::string, fs::path>>, std::string> source_files(
    const fs::path& source) {
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code error;
  fs::recursive_directory_iterator it(source, error), end;
  for (; !error && it != end; it.increment(error)) {
    // Links are not followed, so a symbolic link in the source ends the build with an error.
    const auto status = it->symlink_status();
    if (fs::is_directory(status)) continue;
    const std::string name = it->path().lexically_relative(source).generic_string();
    if (!fs::is_regular_file(status)) return std::unexpected(name + ": not a regular file");
    files.emplace_back(name, it->path());
  }
  if (error) return std::unexpected(source.string() + ": " + error.message());
  // A directory walk has no fixed order. Sorting by name fixes the order in which chunks are first
  // met, and with it their numbers and their place in the packs.
  std::sort(files.begin(), files.end());
  return files;
}

update::GameManifest release_names(const ReleaseInfo& info) {
  update::GameManifest m;
  m.game = info.game;
  m.edition = info.edition;
  m.label = info.label;
  m.variant = info.variant;
  m.exe = info.exe;
  return m;
}

// What the launcher checks of names, paths and the program, checked by the
// launcher's own reader on the file list alone, before any byte is packed.
std::expected<void, std::string> check_names(
    const ReleaseInfo& info, const std::vector<std::pair<std::string, fs::path>>& files) {
  update::GameManifest outline = release_names(info);
  outline.files.reserve(files.size());
  // Size 0, an empty digest and no chunks: only the names matter at this point, and the real
  // values come from add_file later.
  for (const auto& file : files) outline.files.push_back({file.first, 0, {}, {}});
  if (auto valid = update::parse_manifest(manifest_text(outline)); !valid) {
    return std::unexpected(valid.error());
  }
  return {};
}

// A file's bytes as they stream past, with at least one largest chunk ahead
// of the position while the file lasts, which is all the chunker looks at.
class Window {
 public:
  // Twice the look-ahead, so that bytes are moved only now and then and not after every chunk.
  // With 4 MiB ahead the buffer is 8 MiB: the first fill reads up to 8, and the next read waits
  // until fewer than 4 are left.
  explicit Window(std::size_t ahead) : ahead_(ahead), buffer_(2 * ahead, '\0') {}

  // The view points into the buffer and holds only until the next fill, which may move the bytes.
  // An empty view means the file is used up.
  std::expected<std::string_view, std::string> fill(platform::InputFile& input) {
    if (end_ - begin_ < ahead_ && !ended_) {
      // The unread rest moves to the front to make room behind it. The two ranges can overlap,
      // which memmove allows and memcpy does not.
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      const std::size_t want = buffer_.size() - end_;
      auto read = input.read_full(buffer_.data() + end_, want);
      if (!read) return std::unexpected(read.error().text());
      end_ += *read;
      // A short read marks the end. A file that fills the buffer exactly is noticed one read
      // later, when 0 bytes arrive.
      ended_ = *read < want;
    }
    return std::string_view(buffer_).substr(begin_, end_ - begin_);
  }
  void consume(std::size_t length) { begin_ += length; }
  // Clears the end mark as well; without that the next file would seem empty.
  void reset() { begin_ = end_ = 0, ended_ = false; }

 private:
  std::size_t ahead_;
  std::string buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool ended_ = false;
};

// hashes_, sizes_of_ and places_ run in parallel, indexed by chunk number, and grow together in
// chunk. waiting_ lists the numbers of the chunks in the queue in the same order, which is how
// write_oldest knows whose stream it was given. Only compression happens on other threads; the
// rest runs on the caller's.
class ReleaseBuilder {
 public:
  ReleaseBuilder(Earlier earlier, const ChunkSizes& sizes, const fs::path& packs)
      : earlier_(std::move(earlier)),
        sizes_(sizes),
        window_(sizes.max),
        queue_(std::max(std::thread::hardware_concurrency(), 1u),
               2 * std::max(std::thread::hardware_concurrency(), 1u) + 2),
        packs_(packs.string()) {}

  // An empty file passes through the loop without a chunk and is recorded with size 0 and the
  // digest of no bytes. The file joins files_ only after its last chunk, but its new chunks may
  // still be in the queue then.
  std::expected<void, std::string> add_file(const std::string& name, const fs::path& path) {
    auto input = platform::InputFile::open(path.string());
    if (!input) return std::unexpected(input.error().text());
    update::GameFile file{name, 0, {}, {}};
    crypto::Sha256 whole;
    window_.reset();
    for (;;) {
      auto ahead = window_.fill(*input);
      if (!ahead) return std::unexpected(name + ": " + ahead.error());
      if (ahead->empty()) break;
      // The cut is a view into the window, so hashing and chunk, which copies what it queues, must
      // be done before consume and the next fill.
      const std::string_view bytes = ahead->substr(0, first_cut(*ahead, sizes_));
      whole.update(bytes);
      auto index = chunk(bytes);
      if (!index) return std::unexpected(name + ": " + index.error());
      file.chunks.push_back(*index);
      file.size += bytes.size();
      window_.consume(bytes.size());
    }
    file.sha256 = whole.finish();
    summary_.size += file.size;
    files_.push_back(std::move(file));
    return {};
  }

  // Writes what is still being compressed and closes the last new pack; the
  // names of all new packs are then known.
  std::expected<void, std::string> finish() {
    while (!queue_.empty()) {
      if (auto written = write_oldest(); !written) return written;
    }
    return packs_.finish();
  }

  // Call once, after finish, when all places and pack names are settled. It moves files_ away, so
  // summary has to be taken before it.
  update::GameManifest manifest(const ReleaseInfo& info) {
    update::GameManifest m = release_names(info);
    std::unordered_map<std::string, std::uint32_t> pack_index;
    m.chunks.reserve(places_.size());
    for (std::size_t i = 0; i < places_.size(); ++i) {
      const Placed& p = places_[i];
      const std::string& name = p.earlier ? earlier_.packs[p.pack] : packs_.names()[p.pack];
      // Packs are numbered afresh in the order the chunks first need them, so the manifest lists
      // only packs it uses. If the first chunk lies in earlier pack 7 and the second in new pack
      // 0, they become 0 and 1.
      auto [it, added] = pack_index.try_emplace(name, static_cast<std::uint32_t>(m.packs.size()));
      if (added) m.packs.push_back(name);
      m.chunks.push_back({hashes_[i], sizes_of_[i], p.offset, p.length, it->second});
    }
    m.files = std::move(files_);
    return m;
  }

  void take_back_packs() { packs_.remove_added(); }

  ReleaseSummary summary() const {
    ReleaseSummary s = summary_;
    s.files = files_.size();
    s.chunks = places_.size();
    return s;
  }

 private:
  // Returns the chunk's number, looking in three steps: already met in this release, already
  // packed by an earlier one, or new. The same content in two files therefore gets one number and
  // is packed at most once.
  std::expected<std::uint32_t, std::string> chunk(std::string_view bytes) {
    const Digest hash = crypto::sha256(bytes);
    if (auto found = index_.find(hash); found != index_.end()) return found->second;
    const auto index = static_cast<std::uint32_t>(places_.size());
    if (auto known = earlier_.chunks.find(hash); known != earlier_.chunks.end()) {
      places_.push_back(known->second);
    } else {
      // Makes room by writing finished streams out, oldest first, which holds the reader back to
      // the pace of compression and bounds the memory in use.
      while (queue_.full()) {
        if (auto written = write_oldest(); !written) return std::unexpected(written.error());
      }
      // An empty place keeps the number taken; write_oldest fills it in once the stream's position
      // in a pack is known.
      places_.emplace_back();
      waiting_.push_back(index);
      queue_.submit(std::string(bytes));
    }
    hashes_.push_back(hash);
    sizes_of_.push_back(bytes.size());
    index_.emplace(hash, index);
    return index;
  }

  // New chunks reach their packs in the order they were first met.
  std::expected<void, std::string> write_oldest() {
    // take and pop_front go together, before the error test, so that waiting_ and the queue stay
    // in step even when compression failed.
    auto stream = queue_.take();
    const std::uint32_t index = waiting_.front();
    waiting_.pop_front();
    if (!stream) return std::unexpected(stream.error());
    auto place = packs_.append(*stream);
    if (!place) return std::unexpected(place.error());
    // Replaces the empty place that chunk left. The length is that of the compressed stream; the
    // chunk's own size is in sizes_of_.
    places_[index] = {false, place->pack, place->offset, stream->size()};
    ++summary_.new_chunks;
    summary_.new_pack_bytes += stream->size();
    return {};
  }

  Earlier earlier_;
  ChunkSizes sizes_;
  Window window_;
  CompressQueue queue_;
  PackWriter packs_;
  std::deque<std::uint32_t> waiting_;  // chunk numbers in the queue, oldest first
  std::unordered_map<Digest, std::uint32_t, DigestHash> index_;
  std::vector<Digest> hashes_;  // by chunk number
  std::vector<std::uint64_t> sizes_of_;
  std::vector<Placed> places_;
  std::vector<update::GameFile> files_;
  ReleaseSummary summary_;
};

std::expected<void, std::string> write_whole(const fs::path& target, std::string_view bytes) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return std::unexpected(target.parent_path().string() + ": " + error.message());
  auto written = platform::write_file_atomic(target.string(), target.string() + ".tmp", bytes);
  if (!written) return std::unexpected(written.error().text());
  return {};
}

}  // namespace

// Returns the reason for refusing, or nothing when the size fits; a manifest of exactly the limit
// is accepted.
std::optional<std::string> unfetchable_manifest(std::uint64_t size) {
  if (size <= update::kMaxManifestBytes) return std::nullopt;
  return "the manifest would be " + std::to_string(size) + " bytes, but the launcher fetches " +
         "at most " + std::to_string(update::kMaxManifestBytes) +
         " bytes of manifest; publish fewer files or larger chunks";
}

std::expected<ReleaseSummary, std::string> build_game_release(
    const fs::path& source, const fs::path& output, const ReleaseInfo& info, const SecretKey& key,
    const std::string& trusted_comment, const ChunkSizes& sizes) {
  // Both names become parts of the manifest's path further down, so they are checked before
  // anything is read or written.
  if (!is_usable_folder_name(info.game) || !update::is_release_label(info.label)) {
    return std::unexpected("\"" + info.game + "\" / \"" + info.label +
                           "\": not a game id and release label the launcher keeps");
  }
  // Reading the old manifests, listing the source and checking names all come before the builder
  // exists, so failures here can return directly with no packs to take back.
  auto earlier = earlier_chunks(output);
  if (!earlier) return std::unexpected(earlier.error());
  auto files = source_files(source);
  if (!files) return std::unexpected(files.error());
  if (auto named = check_names(info, *files); !named) return std::unexpected(named.error());

  ReleaseBuilder builder(std::move(*earlier), sizes, output / "packs");
  // For failures while new packs may already be on disk: removes what this build added, then
  // passes the reason on.
  auto refuse = [&](std::string why) -> std::expected<ReleaseSummary, std::string> {
    builder.take_back_packs();
    return std::unexpected(std::move(why));
  };
  for (const auto& [name, path] : *files) {
    if (auto added = builder.add_file(name, path); !added) return refuse(added.error());
  }
  if (auto finished = builder.finish(); !finished) return refuse(finished.error());
  // Has to precede manifest, which empties the file list that the file count comes from.
  const ReleaseSummary summary = builder.summary();
  std::string text = manifest_text(builder.manifest(info));
  // What the launcher would refuse is never published.
  if (auto valid = update::parse_manifest(text); !valid) return refuse(valid.error());
  if (auto refused = unfetchable_manifest(text.size())) return refuse(*refused);
  // Signs the very text that was just parsed and measured, and the same string is written below.
  auto signature = sign_document(text, key, trusted_comment);
  if (!signature) return refuse(signature.error());

  const fs::path manifest = output / "manifests" / info.game / (info.label + ".json");
  // The signature goes first, so whoever finds the manifest of a new label also finds its
  // signature. The manifest comes last of all because it is what makes the packs part of a
  // release, for clients and for earlier_chunks in the next build.
  if (auto written = write_whole(manifest.string() + ".minisig", *signature); !written) {
    return std::unexpected(written.error());
  }
  if (auto written = write_whole(manifest, text); !written) return std::unexpected(written.error());
  return summary;
}

}  // namespace corvane::publish
