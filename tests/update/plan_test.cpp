#include "update/plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/isolated_home.h"
#include "update/owner.h"

namespace corvane::update {
namespace {

namespace fs = std::filesystem;

// A release cut into 4-byte chunks, each stored once in one pack in order of
// first appearance; stored lengths equal sizes (planning never decodes).
GameManifest release(const std::vector<std::pair<std::string, std::string>>& files,
                     const std::string& game = "hollow") {
  GameManifest m;
  m.game = game;
  m.packs = {std::string(64, 'a')};
  std::map<crypto::Sha256Digest, std::uint32_t> known;
  std::uint64_t pack_end = 0;
  for (const auto& [path, content] : files) {
    GameFile file{path, content.size(), crypto::sha256(content), {}};
    for (std::size_t at = 0; at < content.size(); at += 4) {
      const std::string piece = content.substr(at, 4);
      const auto digest = crypto::sha256(piece);
      auto [found, added] = known.try_emplace(digest, static_cast<std::uint32_t>(m.chunks.size()));
      if (added) {
        m.chunks.push_back({digest, piece.size(), pack_end, piece.size(), 0});
        pack_end += piece.size();
      }
      file.chunks.push_back(found->second);
    }
    m.files.push_back(std::move(file));
  }
  return m;
}

class Planning : public ::testing::Test {
 protected:
  void put(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    test::write_text(path, content);
  }
  void in_game(const std::string& path, const std::string& content) { put(game_ / path, content); }

  UpdatePlan plan(const GameManifest& next, const GameManifest* old = nullptr) {
    const LocalScan scan = scan_local(game_.string(), next, old);
    auto planned = plan_update(next, old, scan);
    EXPECT_TRUE(planned) << planned.error();
    return planned ? *planned : UpdatePlan{};
  }

  test::TempDir dir_;
  fs::path game_ = dir_.path() / "Hollow";
  fs::path staging_ = dir_.path() / "Hollow.update";
};

TEST_F(Planning, FreshInstallDownloadsEveryChunkOnceInOneRequest) {
  const auto next = release({{"Game.exe", "ABCDEFGH"}, {"data/a.bin", "ABCDxyz"}, {"empty", ""}});
  const UpdatePlan p = plan(next);
  EXPECT_TRUE(p.in_place.empty());
  ASSERT_EQ(p.to_build.size(), 3u);
  EXPECT_EQ(p.reused, 0u);
  EXPECT_TRUE(p.to_remove.empty());
  ASSERT_EQ(p.requests.size(), 1u);
  EXPECT_EQ(p.requests[0].chunks, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(p.to_download, 11u);
  EXPECT_EQ(p.to_write, 15u);
  // "ABCD" of data/a.bin comes from Game.exe, being built earlier in this run.
  ASSERT_EQ(p.to_build[1].sources.size(), 2u);
  EXPECT_EQ(p.to_build[1].sources[0].kind, SourceKind::Building);
  EXPECT_EQ(p.to_build[1].sources[0].file, 0u);
  EXPECT_EQ(p.to_build[1].sources[1].kind, SourceKind::Network);
  EXPECT_EQ(plan_summary(p),
            "update plan: 0 files in place, 0 staged before, 3 to build, 0 to remove; 0 MB reused, "
            "0 MB to download in 1 requests, 0 MB to write");
}

TEST_F(Planning, AChunkUsedByThreeFilesTravelsOnce) {
  const auto next = release({{"a", "SAMEa"}, {"b", "SAMEb"}, {"c", "SAMEc"}});
  const UpdatePlan p = plan(next);
  std::size_t network = 0;
  for (const FileToBuild& f : p.to_build) {
    for (const ChunkSource& s : f.sources) network += s.kind == SourceKind::Network;
  }
  EXPECT_EQ(network, 4u);  // SAME, a, b, c
  EXPECT_EQ(p.to_build[2].sources[0].kind, SourceKind::Building);
  EXPECT_EQ(p.to_build[2].sources[0].file, 0u);
}

TEST_F(Planning, AMovedFileIsBuiltFromTheOldOneAndTheOldPathGoes) {
  const auto old = release({{"Game.exe", "PROGRAM!"}, {"old/level.bin", "LEVELDATA123"}});
  const auto next = release({{"Game.exe", "PROGRAM!"}, {"new/level.bin", "LEVELDATA123"}});
  in_game("Game.exe", "PROGRAM!");
  in_game("old/level.bin", "LEVELDATA123");
  const UpdatePlan p = plan(next, &old);
  EXPECT_EQ(p.in_place, (std::vector<std::uint32_t>{0}));
  ASSERT_EQ(p.to_build.size(), 1u);
  for (const ChunkSource& s : p.to_build[0].sources) EXPECT_NE(s.kind, SourceKind::Network);
  EXPECT_TRUE(p.requests.empty());
  EXPECT_EQ(p.reused, 12u);
  EXPECT_EQ(p.to_remove, (std::vector<std::uint32_t>{1}));
}

TEST_F(Planning, OnlyFilesThatExistAndAreNoLongerListedAreRemoved) {
  const auto old = release({{"Readme.txt", "r"}, {"gone.txt", "g"}, {"kept.txt", "k"}, {"dropped", "d"}});
  const auto next = release({{"README.TXT", "r"}, {"kept.txt", "k"}});
  in_game("Readme.txt", "r");
  in_game("kept.txt", "k");
  in_game("dropped", "d");
  // Where the file system tells case apart, README.TXT is written beside
  // Readme.txt, which would stay behind as a stale file; where it does not,
  // the new file replaces the old one and nothing must delete it afterwards.
  const bool case_apart = !fs::exists(game_ / "README.TXT");
  const auto expected = case_apart ? std::vector<std::uint32_t>{0, 3} : std::vector<std::uint32_t>{3};
  EXPECT_EQ(plan(next, &old).to_remove, expected);
  EXPECT_TRUE(plan(next).to_remove.empty());  // no old manifest: nothing is known to be ours
}

TEST_F(Planning, AFileOfTheRightSizeButOtherBytesIsACandidateSource) {
  const auto next = release({{"big.bin", "AAAABBBBCCCC"}, {"copy.bin", "CCCC"}});
  in_game("big.bin", "AAAABxBBCCCC");
  const UpdatePlan p = plan(next);
  ASSERT_EQ(p.to_build.size(), 2u);
  // Every chunk of the damaged file is only a candidate, checked when it is
  // read; the one that fails the check is fetched alone then.
  for (const ChunkSource& s : p.to_build[0].sources) EXPECT_EQ(s.kind, SourceKind::GameNew);
  EXPECT_EQ(p.to_build[0].sources[2].offset, 8u);
  EXPECT_EQ(p.to_build[1].sources[0].kind, SourceKind::GameNew);
  EXPECT_EQ(p.to_build[1].sources[0].offset, 8u);
  EXPECT_TRUE(p.requests.empty());

  // A known good copy of a chunk is preferred to a candidate.
  in_game("copy.bin", "CCCC");
  EXPECT_EQ(plan(next).to_build[0].sources[2].kind, SourceKind::GameNew);
  EXPECT_EQ(plan(next).to_build[0].sources[2].file, 1u);
  EXPECT_EQ(plan(next).to_build[0].sources[2].offset, 0u);
}

TEST_F(Planning, AnUpdatedFileOfTheSameSizeDownloadsWhatChangedInThePlan) {
  // The folder holds the old release exactly: its files' bytes are known, so
  // the changed chunks are planned downloads, not reads that fail later.
  const auto old = release({{"world.pak", "AAAABBBBCCCC"}, {"scene.txt", "one!"}});
  const auto next = release({{"world.pak", "AAAAXXXXCCCC"}, {"scene.txt", "two!"}});
  in_game("world.pak", "AAAABBBBCCCC");
  in_game("scene.txt", "one!");
  const UpdatePlan p = plan(next, &old);
  ASSERT_EQ(p.to_build.size(), 2u);
  EXPECT_EQ(p.to_build[0].sources[0].kind, SourceKind::GameOld);
  EXPECT_EQ(p.to_build[0].sources[1].kind, SourceKind::Network);
  EXPECT_EQ(p.to_build[1].sources[0].kind, SourceKind::Network);
  EXPECT_EQ(p.to_download, 8u);
}

TEST_F(Planning, StagedAndPartialCopiesFromAnEarlierRunCount) {
  const auto next = release({{"done.bin", "DONEDONE"}, {"half.bin", "0123456789abcdefghijklmn"}});
  put(staging_ / "files" / "done.bin", "DONEDONE");
  put(staging_ / "partial" / "half.bin", "0123456789ab" "ghi");  // three whole chunks, then a cut one
  const UpdatePlan p = plan(next);
  EXPECT_EQ(p.staged, (std::vector<std::uint32_t>{0}));
  ASSERT_EQ(p.to_build.size(), 1u);
  EXPECT_EQ(p.to_build[0].partial.chunks, 3u);
  EXPECT_EQ(p.to_build[0].partial.bytes, 12u);
  EXPECT_EQ(p.to_build[0].sources.size(), 3u);
  EXPECT_EQ(p.to_write, 12u);

  // A partial copy whose second chunk differs keeps only its first.
  put(staging_ / "partial" / "half.bin", "0123XXXX89abcdef");
  EXPECT_EQ(plan(next).to_build[0].partial.chunks, 1u);
}

TEST_F(Planning, RequestsFollowFirstNeedAndStayWithinTheirLimits) {
  constexpr std::uint64_t MiB = 1024 * 1024;
  GameManifest m;
  m.game = "hollow";
  m.packs = {std::string(64, 'a'), std::string(64, 'b')};
  auto chunk = [&](std::uint8_t tag, std::uint32_t pack, std::uint64_t offset, std::uint64_t length,
                   std::uint64_t size) {
    crypto::Sha256Digest d{};
    d[0] = tag;
    m.chunks.push_back({d, size, offset, length, pack});
  };
  chunk(1, 0, 0, 10, 10);                 // 0
  chunk(2, 0, 10, 10, 10);                // 1: adjacent to 0
  chunk(3, 1, 0, 10, 10);                 // 2: other pack
  chunk(4, 0, 20, 10, 10);                // 3: adjacent to 1, but needed after 2
  chunk(5, 0, 100, 3 * MiB, 16 * MiB);    // 4
  chunk(6, 0, 100 + 3 * MiB, 3 * MiB, 16 * MiB);  // 5
  chunk(7, 0, 100 + 6 * MiB, 3 * MiB, 16 * MiB);  // 6: would pass 8 MiB stored
  chunk(8, 0, 200 * MiB, 9 * MiB, 16 * MiB);      // 7: alone, longer than 8 MiB
  std::vector<std::uint32_t> order = {0, 1, 2, 3, 4, 5, 6, 7};
  std::uint64_t size = 0;
  for (auto i : order) size += m.chunks[i].size;
  m.files.push_back({"f", size, {}, order});
  const UpdatePlan p = plan(m);
  std::vector<std::vector<std::uint32_t>> groups;
  for (const auto& r : p.requests) groups.push_back(r.chunks);
  EXPECT_EQ(groups, (std::vector<std::vector<std::uint32_t>>{{0, 1}, {2}, {3}, {4, 5}, {6}, {7}}));
  for (const auto& r : p.requests) {
    EXPECT_TRUE(r.length <= 8 * MiB || r.chunks.size() == 1);
    EXPECT_LE(r.size, 64 * MiB);
  }
  EXPECT_EQ(p.requests[3].start, 100u);
  EXPECT_EQ(p.requests[3].length, 6 * MiB);
}

TEST_F(Planning, AnotherGamesManifestIsRefused) {
  const auto old = release({{"a", "a"}}, "other");
  const auto next = release({{"a", "a"}});
  auto planned = plan_update(next, &old, scan_local(game_.string(), next, &old));
  ASSERT_FALSE(planned);
  EXPECT_EQ(planned.error(), "other is installed here, not hollow");
}

}  // namespace
}  // namespace corvane::update
