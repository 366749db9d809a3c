/*
 * Builds a release in memory: a manifest and at most one new pack. make_release cuts files into
 * chunks and stores a chunk only if its SHA-256 is not known yet, from this release or from
 * `earlier`. stored_brotli wraps each stored chunk as a Brotli stream of uncompressed blocks.
 */
#include "support/test_release.h"

#include "crypto/hash.h"

namespace corvane::test {
namespace {

// Bits go in from the least significant end of each byte, as Brotli reads them.
class BitWriter {
 public:
  void put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (used_ == 0) out_.push_back('\0');
      if ((value >> i) & 1u) out_.back() = static_cast<char>(out_.back() | (1 << used_));
      used_ = (used_ + 1) % 8;
    }
  }
  void align() { used_ = 0; }
  void bytes(std::string_view data) { out_.append(data); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  int used_ = 0;
};

}  // namespace

std::string stored_brotli(std::string_view bytes) {
  constexpr std::size_t kBlock = 65536;  // four length nibbles
  BitWriter out;
  out.put(0, 1);  // a 64 KiB window
  while (!bytes.empty()) {
    const std::string_view block = bytes.substr(0, kBlock);
    out.put(0, 1);  // not the last
    out.put(0, 2);  // four nibbles of length
    // The length is stored less one, so a full block of 65536 goes in as 65535 and fits 16 bits.
    out.put(static_cast<std::uint32_t>(block.size() - 1), 16);
    out.put(1, 1);  // uncompressed
    // Raw bytes start on a byte boundary: the first block's 21 header bits take 3 bytes, the last
    // 3 bits staying zero.
    out.align();
    out.bytes(block);
    bytes.remove_prefix(block.size());
  }
  out.put(1, 1);  // last
  out.put(1, 1);  // and empty
  return out.take();
}

TestRelease make_release(const std::vector<std::pair<std::string, std::string>>& files,
                         std::size_t chunk_size, const std::string& label,
                         const TestRelease* earlier) {
  TestRelease release;
  update::GameManifest& m = release.manifest;
  m.game = "hollow";
  m.edition = "base";
  m.label = label;
  m.variant = "win64";
  m.exe = files.empty() ? "" : files.front().first;
  std::map<crypto::Sha256Digest, std::uint32_t> known;
  if (earlier != nullptr) {
    m.packs = earlier->manifest.packs;
    m.chunks = earlier->manifest.chunks;
    for (std::uint32_t i = 0; i < m.chunks.size(); ++i) known.emplace(m.chunks[i].sha256, i);
  }
  // The index the new pack will have. Earlier packs keep theirs, so the copied chunk entries still
  // point to the right pack.
  const auto pack = static_cast<std::uint32_t>(m.packs.size());
  std::string pack_bytes;
  for (const auto& [path, content] : files) {
    update::GameFile file{path, content.size(), crypto::sha256(content), {}};
    // With a chunk size of 4, ten bytes give pieces of 4, 4 and 2; an empty file gets no chunks.
    // chunk_size must not be zero.
    for (std::size_t at = 0; at < content.size(); at += chunk_size) {
      const std::string_view piece = std::string_view(content).substr(at, chunk_size);
      const auto digest = crypto::sha256(piece);
      auto [found, added] = known.try_emplace(digest, static_cast<std::uint32_t>(m.chunks.size()));
      if (added) {
        const std::string stored = stored_brotli(piece);
        // pack_bytes.size() is this chunk's offset, so the entry is made before the bytes are
        // appended.
        m.chunks.push_back({digest, piece.size(), pack_bytes.size(), stored.size(), pack});
        pack_bytes += stored;
      }
      file.chunks.push_back(found->second);
    }
    m.files.push_back(std::move(file));
  }
  if (!pack_bytes.empty()) {
    // The name is the hash of the whole pack, so it is taken after the last chunk and before the
    // bytes are moved away.
    const std::string name = crypto::sha256_hex(pack_bytes);
    m.packs.push_back(name);
    release.packs.emplace(name, std::move(pack_bytes));
  }
  return release;
}

}  // namespace corvane::test
