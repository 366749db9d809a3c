#include <gtest/gtest.h>

#include <random>

#include "crypto/hash.h"
#include "publish/chunker.h"
#include "publish/game_release.h"
#include "signature/signature.h"
#include "support/isolated_home.h"
#include "support/minisign_tool.h"
#include "support/run_program.h"
#include "update/manifest.h"

namespace corvane::publish {
namespace {

namespace fs = std::filesystem;

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Chunk hashes in file order.
std::vector<std::string> chunk_hashes(std::string_view bytes, const ChunkSizes& sizes) {
  std::vector<std::string> hashes;
  for (std::size_t length : cut_chunks(bytes, sizes)) {
    hashes.push_back(crypto::sha256_hex(bytes.substr(0, length)));
    bytes.remove_prefix(length);
  }
  return hashes;
}

TEST(ContentDefinedChunks, AnInsertionChangesOnlyTheChunksAroundIt) {
  const ChunkSizes sizes{4096, 16384, 65536};
  const std::string original = random_bytes(2 * 1024 * 1024, 1);
  std::string changed = original;
  changed.insert(700000, "a few inserted bytes");
  const auto before = chunk_hashes(original, sizes);
  const auto after = chunk_hashes(changed, sizes);
  std::size_t kept = 0;
  for (const auto& hash : after) kept += std::count(before.begin(), before.end(), hash);
  EXPECT_GE(kept + 3, before.size()) << "of " << before.size() << " chunks";

  for (std::size_t length : cut_chunks(original, sizes)) EXPECT_LE(length, sizes.max);
  EXPECT_GT(before.size(), original.size() / sizes.max);
  EXPECT_LT(before.size(), original.size() / sizes.min);
  EXPECT_TRUE(cut_chunks("", sizes).empty());
}

class GameRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = test::minisign_keys(dir_.path(), "studio");
    auto key = signature::parse_public_key(test::read_text(keys_.public_file));
    ASSERT_TRUE(key) << key.error();
    public_key_ = *key;
  }
  void put(const std::string& path, const std::string& bytes) {
    fs::create_directories((source_ / path).parent_path());
    test::write_text(source_ / path, bytes);
  }
  test::ProgramRun publish(const std::string& label, const std::string& exe = "Game.exe") {
    return test::run_program(CORVANE_PUBLISH_EXE,
                             {"release", "--secret", keys_.secret_file.string(), "--game", "hollow",
                              "--edition", "base", "--label", label, "--variant", "win64", "--exe",
                              exe, source_.string(), output_.string()});
  }
  fs::path manifest_file(const std::string& label) const {
    return output_ / "manifests" / "hollow" / (label + ".json");
  }
  update::GameManifest load(const std::string& label) {
    auto m = update::parse_signed_manifest(test::read_text(manifest_file(label)),
                                           test::read_text(manifest_file(label).string() + ".minisig"),
                                           public_key_);
    EXPECT_TRUE(m) << m.error();
    return m ? *m : update::GameManifest{};
  }
  std::uint64_t packed_bytes() const {
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(output_ / "packs")) total += entry.file_size();
    return total;
  }

  test::TempDir dir_;
  test::MinisignKeys keys_;
  signature::PublicKey public_key_;
  fs::path source_ = dir_.path() / "game";
  fs::path output_ = dir_.path() / "served";
};

TEST_F(GameRelease, ManifestVerifiesWithMinisignAndEveryChunkDecodesWithBrotli) {
  put("Game.exe", random_bytes(3 * 1024 * 1024, 2));
  put("Data/level1.bin", std::string(2 * 1024 * 1024, 'L') + random_bytes(5000, 3));
  put("Data/empty.txt", "");
  auto run = publish("1.0.0b");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(test::minisign_verifies(keys_.public_file, manifest_file("1.0.0b"),
                                      manifest_file("1.0.0b").string() + ".minisig"));
  const update::GameManifest m = load("1.0.0b");
  EXPECT_EQ(m.files.size(), 3u);
  EXPECT_EQ(m.exe, "Game.exe");
  for (const update::Chunk& c : m.chunks) {
    const std::string pack = test::read_text(output_ / "packs" / m.packs[c.pack]);
    EXPECT_EQ(crypto::sha256_hex(pack), m.packs[c.pack]);
    const fs::path stream = dir_.path() / "stream.br";
    test::write_text(stream, pack.substr(c.offset, c.length));
    auto decoded = test::run_program("/usr/bin/brotli", {"-d", "-c", stream.string()});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    EXPECT_EQ(decoded.out.size(), c.size);
    EXPECT_EQ(crypto::sha256(decoded.out), c.sha256);
  }
}

TEST_F(GameRelease, ANewReleasePacksOnlyItsNewChunks) {
  std::string big = random_bytes(12 * 1024 * 1024, 4);
  put("Game.exe", "program");
  put("big.bin", big);
  ASSERT_EQ(publish("1.0.0b").exit_code, 0);
  const std::uint64_t first = packed_bytes();
  const auto first_packs = std::distance(fs::directory_iterator(output_ / "packs"), {});

  // One 1 MiB region changes and a small file arrives.
  const std::string region = random_bytes(1024 * 1024, 5);
  big.replace(6 * 1024 * 1024, region.size(), region);
  put("big.bin", big);
  put("notes.txt", "new in 1.0.1");
  auto run = publish("1.0.1b");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::uint64_t added = packed_bytes() - first;
  EXPECT_GT(added, region.size() / 2);
  EXPECT_LT(added, 3 * region.size() + 4 * 1024 * 1024) << "of " << first << " bytes packed before";
  EXPECT_EQ(std::distance(fs::directory_iterator(output_ / "packs"), {}), first_packs + 1);
  const update::GameManifest m = load("1.0.1b");
  EXPECT_GT(m.packs.size(), 1u);  // the first release's pack is referenced where it lies

  // The same release again adds nothing.
  ASSERT_EQ(publish("1.0.2b").exit_code, 0);
  EXPECT_EQ(packed_bytes() - first, added);
}

TEST_F(GameRelease, WhatTheLauncherWouldRefuseIsNeverWritten) {
  put("Game.exe", "program");
  put("con.txt", "a device name on Windows");
  auto run = publish("1.0.0b");
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("refused file entry \"con.txt\""), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(output_));

  fs::remove(source_ / "con.txt");
  run = publish("1.0.0b", "Missing.exe");
  EXPECT_NE(run.err.find("the program \"Missing.exe\" is not one of the files"), std::string::npos)
      << run.err;
  run = publish("1.0");
  EXPECT_NE(run.exit_code, 0);
  EXPECT_FALSE(fs::exists(output_));
}

}  // namespace
}  // namespace corvane::publish
