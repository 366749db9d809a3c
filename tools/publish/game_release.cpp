#include "publish/game_release.h"

#include <brotli/encode.h>

#include <algorithm>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "common/folder_name.h"
#include "crypto/hash.h"
#include "platform/files.h"
#include "update/manifest.h"

namespace corvane::publish {
namespace {

namespace fs = std::filesystem;

constexpr int kQuality = 6;
constexpr int kWindowBits = 22;

// Where a chunk's stream lies: in a pack of an earlier release (by name) or
// in one of this release's new packs (by number, named once it is complete).
struct Placed {
  std::string pack_name;
  std::size_t new_pack = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t size = 0;
};

struct Table {
  std::vector<std::string> hashes;
  std::vector<Placed> places;
  std::map<std::string, std::uint32_t> index;  // hash text -> chunk number
};

// Chunks already packed by earlier releases in the output folder, when their
// pack is still there.
std::expected<std::map<std::string, Placed>, std::string> earlier_chunks(const fs::path& output) {
  std::map<std::string, Placed> known;
  const fs::path manifests = output / "manifests";
  std::error_code error;
  if (!fs::exists(manifests, error)) return known;
  for (fs::recursive_directory_iterator it(manifests, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file() || it->path().extension() != ".json") continue;
    auto bytes = platform::read_file(it->path().string(), update::kMaxManifestBytes);
    if (!bytes) return std::unexpected(bytes.error().text());
    auto manifest = update::parse_manifest(*bytes);
    if (!manifest) return std::unexpected(it->path().string() + ": " + manifest.error());
    std::vector<bool> present(manifest->packs.size());
    for (std::size_t i = 0; i < present.size(); ++i) {
      present[i] = fs::exists(output / "packs" / manifest->packs[i]);
    }
    for (const update::Chunk& c : manifest->chunks) {
      if (!present[c.pack]) continue;
      known.try_emplace(crypto::to_hex(c.sha256),
                        Placed{manifest->packs[c.pack], 0, c.offset, c.length, c.size});
    }
  }
  if (error) return std::unexpected(manifests.string() + ": " + error.message());
  return known;
}

std::expected<std::vector<std::pair<std::string, fs::path>>, std::string> source_files(
    const fs::path& source) {
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code error;
  fs::recursive_directory_iterator it(source, error), end;
  for (; !error && it != end; it.increment(error)) {
    const auto status = it->symlink_status();
    if (fs::is_directory(status)) continue;
    const std::string name = it->path().lexically_relative(source).generic_string();
    if (!fs::is_regular_file(status)) return std::unexpected(name + ": not a regular file");
    files.emplace_back(name, it->path());
  }
  if (error) return std::unexpected(source.string() + ": " + error.message());
  std::sort(files.begin(), files.end());
  return files;
}

std::expected<std::string, std::string> compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::unexpected(std::string("brotli could not compress a chunk"));
  }
  out.resize(size);
  return out;
}

class ReleaseBuilder {
 public:
  ReleaseBuilder(std::map<std::string, Placed> earlier, const ChunkSizes& sizes)
      : earlier_(std::move(earlier)), sizes_(sizes) {}

  std::expected<void, std::string> add_file(const std::string& name, const std::string& bytes) {
    nlohmann::json indices = nlohmann::json::array();
    std::size_t at = 0;
    for (std::size_t length : cut_chunks(bytes, sizes_)) {
      auto index = chunk(std::string_view(bytes).substr(at, length));
      if (!index) return std::unexpected(name + ": " + index.error());
      indices.push_back(*index);
      at += length;
    }
    files_.push_back(
        nlohmann::json::array({name, bytes.size(), crypto::sha256_hex(bytes), std::move(indices)}));
    summary_.size += bytes.size();
    return {};
  }

  // Closes the last new pack; the names of all new packs are then known.
  void finish() {
    if (!open_pack_.empty()) close_pack();
  }

  nlohmann::ordered_json manifest(const ReleaseInfo& info) const {
    std::vector<std::string> packs;
    std::map<std::string, std::size_t> pack_index;
    nlohmann::json chunks = nlohmann::json::array();
    for (std::size_t i = 0; i < table_.places.size(); ++i) {
      const Placed& p = table_.places[i];
      const std::string& name = p.pack_name.empty() ? new_pack_names_[p.new_pack] : p.pack_name;
      auto [it, added] = pack_index.try_emplace(name, packs.size());
      if (added) packs.push_back(name);
      chunks.push_back({table_.hashes[i], p.size, it->second, p.offset, p.length});
    }
    return nlohmann::ordered_json{{"format", 1},          {"game", info.game},
                                  {"edition", info.edition}, {"label", info.label},
                                  {"variant", info.variant}, {"exe", info.exe},
                                  {"packs", packs},         {"chunks", chunks},
                                  {"files", files_}};
  }

  const std::vector<std::string>& new_packs() const { return new_packs_; }
  const std::vector<std::string>& new_pack_names() const { return new_pack_names_; }
  ReleaseSummary summary() const {
    ReleaseSummary s = summary_;
    s.files = files_.size();
    s.chunks = table_.places.size();
    return s;
  }

 private:
  std::expected<std::uint32_t, std::string> chunk(std::string_view bytes) {
    const std::string hash = crypto::sha256_hex(bytes);
    if (auto found = table_.index.find(hash); found != table_.index.end()) return found->second;
    Placed place;
    if (auto known = earlier_.find(hash); known != earlier_.end()) {
      place = known->second;
    } else {
      auto stored = compress(bytes);
      if (!stored) return std::unexpected(stored.error());
      if (open_pack_.size() + stored->size() > kPackTarget && !open_pack_.empty()) close_pack();
      place = {"", new_packs_.size(), open_pack_.size(), stored->size(), bytes.size()};
      open_pack_ += *stored;
      ++summary_.new_chunks;
      summary_.new_pack_bytes += stored->size();
    }
    const auto index = static_cast<std::uint32_t>(table_.places.size());
    table_.hashes.push_back(hash);
    table_.places.push_back(place);
    table_.index.emplace(hash, index);
    return index;
  }

  void close_pack() {
    new_pack_names_.push_back(crypto::sha256_hex(open_pack_));
    new_packs_.push_back(std::move(open_pack_));
    open_pack_.clear();
  }

  std::map<std::string, Placed> earlier_;
  ChunkSizes sizes_;
  Table table_;
  nlohmann::json files_ = nlohmann::json::array();
  std::string open_pack_;
  std::vector<std::string> new_packs_;
  std::vector<std::string> new_pack_names_;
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

std::optional<std::string> unfetchable_manifest(std::uint64_t size) {
  if (size <= update::kMaxManifestBytes) return std::nullopt;
  return "the manifest would be " + std::to_string(size) + " bytes, but the launcher fetches " +
         "at most " + std::to_string(update::kMaxManifestBytes) +
         " bytes of manifest; publish fewer files or larger chunks";
}

std::expected<ReleaseSummary, std::string> build_game_release(
    const fs::path& source, const fs::path& output, const ReleaseInfo& info, const SecretKey& key,
    const std::string& trusted_comment, const ChunkSizes& sizes) {
  if (!is_usable_folder_name(info.game) || !update::is_release_label(info.label)) {
    return std::unexpected("\"" + info.game + "\" / \"" + info.label +
                           "\": not a game id and release label the launcher keeps");
  }
  auto earlier = earlier_chunks(output);
  if (!earlier) return std::unexpected(earlier.error());
  auto files = source_files(source);
  if (!files) return std::unexpected(files.error());
  ReleaseBuilder builder(std::move(*earlier), sizes);
  for (const auto& [name, path] : *files) {
    // A game's files are as large as they are; only the reader's checks apply.
    auto bytes = platform::read_file(path.string(), std::numeric_limits<std::uint64_t>::max());
    if (!bytes) return std::unexpected(bytes.error().text());
    if (auto added = builder.add_file(name, *bytes); !added) return std::unexpected(added.error());
  }
  builder.finish();
  const std::string text = builder.manifest(info).dump();
  // What the launcher would refuse is refused here, before anything is written.
  if (auto valid = update::parse_manifest(text); !valid) return std::unexpected(valid.error());
  if (auto refused = unfetchable_manifest(text.size())) return std::unexpected(*refused);
  auto signature = sign_document(text, key, trusted_comment);
  if (!signature) return std::unexpected(signature.error());

  for (std::size_t i = 0; i < builder.new_packs().size(); ++i) {
    const fs::path pack = output / "packs" / builder.new_pack_names()[i];
    if (fs::exists(pack)) continue;  // the same bytes, by their name: never rewritten
    if (auto written = write_whole(pack, builder.new_packs()[i]); !written) {
      return std::unexpected(written.error());
    }
  }
  const fs::path manifest = output / "manifests" / info.game / (info.label + ".json");
  if (auto written = write_whole(manifest.string() + ".minisig", *signature); !written) {
    return std::unexpected(written.error());
  }
  if (auto written = write_whole(manifest, text); !written) return std::unexpected(written.error());
  return builder.summary();
}

}  // namespace corvane::publish
