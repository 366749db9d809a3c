/*
 * Checks that brotli streams unpack to the chunks a manifest describes, one at a time through
 * unpack_chunk() and by request through decode_request(). The fixture grows a manifest and a pack
 * together, so the order of add() calls fixes both chunk indices and pack offsets. What add()
 * stores need not be a compression of the bytes it describes, which is how a test plants a bad
 * chunk. whole_pack() covers only what has been added when it is called.
 */
#include "update/decode.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/isolated_home.h"
#include "support/run_program.h"

namespace corvane::update {
namespace {

namespace fs = std::filesystem;

// Chunks packed by the real brotli tool, one stream after another in a pack.
class BrotliChunks : public ::testing::Test {
 protected:
  // Each call writes a new numbered input file, and -c sends the stream to standard output. A
  // failing tool is recorded without ending the test.
  std::string compress(const std::string& bytes, const std::string& quality = "5") {
    const fs::path in = dir_.path() / ("in" + std::to_string(n_++));
    test::write_text(in, bytes);
    auto run = test::run_program("/usr/bin/brotli", {"-q", quality, "-c", in.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }

  // Adds a chunk of `bytes` to the pack, stored as `stored`.
  std::uint32_t add(const std::string& bytes, const std::string& stored) {
    // Hash and first size describe `bytes`, offset and second size describe `stored`. The offset
    // is the pack's size before the append, so this must precede it.
    manifest_.chunks.push_back({crypto::sha256(bytes), bytes.size(), pack_.size(), stored.size(), 0});
    pack_ += stored;
    return static_cast<std::uint32_t>(manifest_.chunks.size() - 1);
  }

  DownloadRequest whole_pack() const {
    DownloadRequest r{0, 0, pack_.size(), 0, {}};
    for (std::uint32_t i = 0; i < manifest_.chunks.size(); ++i) r.chunks.push_back(i);
    return r;
  }

  // Unpacks one chunk without a request, turning success into "(accepted)" so that either outcome
  // compares as text.
  std::string decode_error(const std::string& stored, const std::string& bytes) {
    Chunk chunk{crypto::sha256(bytes), bytes.size(), 0, stored.size(), 0};
    auto unpacked = unpack_chunk(stored, chunk);
    return unpacked ? "(accepted)" : unpacked.error();
  }

  test::TempDir dir_;
  int n_ = 0;
  GameManifest manifest_;
  std::string pack_;
};

TEST_F(BrotliChunks, ARequestDecodesToItsChunksInOrder) {
  std::string big;
  // 251 is prime and does not divide 7919, so the pattern repeats only after 251 bytes: 0, 138, 25
  // and so on.
  for (std::uint64_t i = 0; i < 300000; ++i) big += static_cast<char>((i * 7919) % 251);  // several input windows
  const std::string texts[] = {"first chunk", big, std::string(100000, 'z')};
  for (const std::string& t : texts) add(t, compress(t));
  // A request starting in the middle of the pack: offsets are relative to the pack.
  DownloadRequest tail = whole_pack();
  tail.chunks = {1, 2};
  tail.start = manifest_.chunks[1].offset;
  tail.length = pack_.size() - tail.start;
  auto decoded = decode_request(manifest_, tail, std::string_view(pack_).substr(tail.start));
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_EQ((*decoded)[0].bytes, big);
  // The index is the chunk's place in the manifest, 2, not its place in this request, 1.
  EXPECT_EQ((*decoded)[1].index, 2u);
  EXPECT_EQ((*decoded)[1].bytes, texts[2]);
  EXPECT_TRUE(decode_request(manifest_, whole_pack(), pack_));
}

TEST_F(BrotliChunks, ARequestFailsWithItsFirstBadChunk) {
  // Bad chunks in both halves of a request: the earlier one is named,
  // whichever is unpacked first.
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    const std::string bytes = "chunk number " + std::to_string(i);
    const bool bad = i == 2 || i == 4;
    add(bytes, compress(bad ? bytes + "!" : bytes));
    names.push_back(crypto::sha256_hex(bytes).substr(0, 12));
  }
  auto decoded = decode_request(manifest_, whole_pack(), pack_);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "chunk " + names[2] + " does not match its hash");
}

TEST_F(BrotliChunks, StreamsThatAreNotExactlyTheChunkAreRefused) {
  const std::string bytes = "the chunk's own bytes";
  const std::string stored = compress(bytes);
  const std::string name = crypto::sha256_hex(bytes).substr(0, 12);
  struct Case {
    const char* what;
    std::string stored;
    std::string bytes;
    std::string error;
  };
  // The first three are whole streams with the wrong output; "other bytes" even has the right
  // length, so only the hash tells it apart.
  const Case cases[] = {
      {"one byte more", compress(bytes + "!"), bytes, "chunk " + name + " does not match its hash"},
      {"one byte less", compress(bytes.substr(1)), bytes, "chunk " + name + " does not match its hash"},
      {"other bytes", compress("THE CHUNK'S OWN BYTES"), bytes, "chunk " + name + " does not match its hash"},
      {"cut short", stored.substr(0, stored.size() - 2), bytes,
       "chunk " + name + " does not unpack: the stream ends early"},
      {"garbage after", stored + "xx", bytes,
       "chunk " + name + " does not unpack: bytes after the end of the stream"},
      {"not brotli", std::string(20, '\xff'), bytes, "chunk " + name + " does not unpack: "},
      {"empty", "", bytes, "chunk " + name + " does not unpack: the stream ends early"},
  };
  for (const Case& c : cases) {
    const std::string error = decode_error(c.stored, c.bytes);
    // Only the start is compared, which leaves room for the decoder's own reason after "does not
    // unpack: ".
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what << ": " << error;
  }
  EXPECT_EQ(decode_error(stored, bytes), "(accepted)");
}

TEST_F(BrotliChunks, AChunkOutsideItsRequestIsRefused) {
  add("abc", compress("abc"));
  DownloadRequest r = whole_pack();
  // The chunk now ends one byte past the request, and the data is cut to match.
  r.length -= 1;
  auto decoded = decode_request(manifest_, r, std::string_view(pack_).substr(0, r.length));
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.error().find("lies outside its request"), std::string::npos);
}

}  // namespace
}  // namespace corvane::update
