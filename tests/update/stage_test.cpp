// Staging files beside the game folder: from packs and local copies, resumed
// from whole chunks, never through a link, and failing with the engine's
// texts. Releases are written by the tests' own writer, so this runs under
// Wine too; the pack downloads there go through WinHTTP.
#include "update/stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>

#include "common/case_mapping.h"
#include "install/update_run.h"
#include "log/log.h"
#include "update/http.h"
#include "update/owner.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/test_release.h"

namespace corvane::update {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kChunk = 64 * 1024;

fs::path utf8(std::string_view path) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Answers requests straight from the release's packs, counting what it
// hands out, so that tests see exactly which chunks were fetched.
struct LocalPacks {
  std::map<std::string, std::string> packs;
  std::vector<std::uint32_t> fetched;  // chunk indices, in order
  std::uint64_t bytes = 0;

  void add(const test::TestRelease& release) { packs.insert(release.packs.begin(), release.packs.end()); }

  ChunkFetch fetch(const GameManifest& m) {
    auto request = [this, &m](const DownloadRequest& r) {
      const std::string& pack = packs.at(m.packs[r.pack]);
      bytes += r.length;
      for (std::uint32_t c : r.chunks) fetched.push_back(c);
      return decode_request(m, r, std::string_view(pack).substr(r.start, r.length));
    };
    auto alone = [request, &m](std::uint32_t index) -> std::expected<std::string, std::string> {
      const Chunk& c = m.chunks[index];
      auto chunks = request(DownloadRequest{c.pack, c.offset, c.length, c.size, {index}});
      if (!chunks) return std::unexpected(chunks.error());
      return std::move(chunks->front().bytes);
    };
    return {request, alone};
  }
};

class Staging : public ::testing::Test {
 protected:
  void SetUp() override { log::start({false, log_file()}); }
  void TearDown() override { log::start({false, ""}); }

  std::string log_file() const { return (dir_.path() / "launcher.log").string(); }
  std::string game() const { return game_.string(); }
  StageFolders folders() const { return {game(), staging_.string()}; }

  static std::unordered_set<std::string> keys(const GameManifest& m) {
    std::unordered_set<std::string> allowed;
    for (const GameFile& file : m.files) allowed.insert(fold_key(file.path));
    return allowed;
  }

  UpdatePlan plan(const GameManifest& next, const GameManifest* old = nullptr) {
    auto planned = claim_and_plan(game(), next, old);
    EXPECT_TRUE(planned) << planned.error().text();
    return planned ? *planned : UpdatePlan{};
  }

  std::expected<std::size_t, UpdateError> stage(const GameManifest& next,
                                                const GameManifest* old = nullptr) {
    const UpdatePlan p = plan(next, old);
    return build_files(p, next, old, folders(), packs_.fetch(next));
  }

  // Every file of the release under "files" in staging, byte for byte.
  void expect_staged(const Files& files) const {
    for (const auto& [path, content] : files) {
      const fs::path staged = staging_ / "files" / utf8(path);
      ASSERT_TRUE(fs::is_regular_file(staged)) << path;
      EXPECT_TRUE(test::read_text(staged) == content) << path;
      EXPECT_FALSE(fs::exists(staging_ / "partial" / utf8(path))) << path;
    }
  }

  // Stages a fresh install of `release` and checks every file, each chunk
  // fetched at most once; answers the fetched chunks, sorted, or nothing
  // when staging failed.
  std::optional<std::vector<std::uint32_t>> stage_fresh(const test::TestRelease& release,
                                                        const Files& files) {
    packs_.add(release);
    auto built = stage(release.manifest);
    EXPECT_TRUE(built) << built.error().text();
    if (!built) return std::nullopt;
    EXPECT_EQ(*built, files.size());
    expect_staged(files);
    std::vector<std::uint32_t> sorted = packs_.fetched;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << "a chunk fetched twice";
    return sorted;
  }

  void install(const Files& files) const {
    for (const auto& [path, content] : files) {
      fs::create_directories((game_ / utf8(path)).parent_path());
      test::write_text(game_ / utf8(path), content);
    }
  }

  test::TempDir dir_;
  fs::path game_ = dir_.path() / "Hollow";
  fs::path staging_ = dir_.path() / "Hollow.update";
  LocalPacks packs_;
};

// Two chunks of level1 open level2; a repeated chunk inside one file; an empty file.
Files first_files() {
  const std::string level1 = random_bytes(5 * kChunk + 1000, 1);
  const std::string repeated = random_bytes(kChunk, 2);
  return {{"Hollow.exe", random_bytes(2 * kChunk + 17, 3)},
          {"data/level1.pak", level1},
          {"data/level2.pak", level1.substr(0, 2 * kChunk) + random_bytes(300, 4)},
          {"data/loop.bin", repeated + repeated + repeated},
          {"saves/empty.txt", ""},
          {"Ünïcode/Карта.dat", random_bytes(1000, 5)}};
}

TEST_F(Staging, AFreshInstallDownloadsEachChunkOnceAndThenOnlyWhatChanged) {
  const Files files = first_files();
  const test::TestRelease first = test::make_release(files, kChunk);
  const auto sorted = stage_fresh(first, files);
  ASSERT_TRUE(sorted);
  EXPECT_EQ(sorted->size(), first.manifest.chunks.size());

  // The next release changes one chunk of level1 and adds a file; the rest
  // comes from the installed game.
  install(files);
  fs::remove_all(staging_);
  Files changed = files;
  changed[1].second.replace(3 * kChunk + 10, 100, random_bytes(100, 6));
  changed.emplace_back("data/new.pak", random_bytes(1000, 7));
  const test::TestRelease second = test::make_release(changed, kChunk, "1.1a", &first);
  packs_.add(second);
  packs_.fetched.clear();
  packs_.bytes = 0;
  auto built = stage(second.manifest, &first.manifest);
  ASSERT_TRUE(built) << built.error().text();
  EXPECT_EQ(*built, 2u);
  expect_staged({changed[1], changed.back()});
  EXPECT_EQ(packs_.bytes, second.packs.begin()->second.size());
}

// Finished files are made durable a batch at a time while later ones are
// built: a chunk shared with a file of an earlier batch is read from that
// file, wherever the batch's settling has got to, and never fetched again.
TEST_F(Staging, AChunkOfAFileInAnEarlierBatchIsReadFromItNotFetchedAgain) {
  const std::string first = random_bytes(3 * kChunk, 21);
  Files files = {{"a/first.pak", first}};
  for (unsigned i = 0; i < 300; ++i) {
    files.emplace_back("m/" + std::to_string(1000 + i), random_bytes(40, 100 + i));
  }
  files.emplace_back("z/last.pak", first.substr(0, 2 * kChunk) + random_bytes(500, 22));
  const test::TestRelease release = test::make_release(files, kChunk);
  stage_fresh(release, files);
}

TEST_F(Staging, AStoppedRunResumesFromItsLastWholeChunk) {
  const Files files = {{"Hollow.exe", random_bytes(4 * kChunk, 8)}};
  const test::TestRelease release = test::make_release(files, kChunk);
  packs_.add(release);
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, keys(release.manifest)));
  // Two whole chunks and the start of the third, as a stopped run leaves them.
  fs::create_directories(staging_ / "partial");
  test::write_text(staging_ / "partial" / "Hollow.exe", files[0].second.substr(0, 2 * kChunk + 500));

  const UpdatePlan p = plan(release.manifest);
  ASSERT_EQ(p.to_build.size(), 1u);
  EXPECT_EQ(p.to_build[0].partial.chunks, 2u);
  auto built = build_files(p, release.manifest, nullptr, folders(), packs_.fetch(release.manifest));
  ASSERT_TRUE(built) << built.error().text();
  expect_staged(files);
  EXPECT_EQ(packs_.fetched, (std::vector<std::uint32_t>{2, 3}));

  // The partial copy shrinking between the scan and the build.
  fs::remove_all(staging_);
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, keys(release.manifest)));
  fs::create_directories(staging_ / "partial");
  test::write_text(staging_ / "partial" / "Hollow.exe", files[0].second.substr(0, 2 * kChunk));
  const UpdatePlan stale = plan(release.manifest);
  fs::resize_file(staging_ / "partial" / "Hollow.exe", kChunk);
  built = build_files(stale, release.manifest, nullptr, folders(), packs_.fetch(release.manifest));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().kind, UpdateErrorKind::Disk);
  EXPECT_EQ(built.error().message, "Hollow.exe: shorter than it was a moment ago");
}

TEST_F(Staging, ALocalCopyChangedSinceTheScanIsDownloadedAloneWithAWarning) {
  const Files files = first_files();
  const test::TestRelease first = test::make_release(files, kChunk);
  install(files);
  Files renamed = files;
  renamed[1].first = "data/level1-renamed.pak";
  const test::TestRelease second = test::make_release(renamed, kChunk, "1.1a", &first);
  packs_.add(first);

  const UpdatePlan p = plan(second.manifest, &first.manifest);
  ASSERT_EQ(p.requests.size(), 0u);
  std::string level1 = files[1].second;
  level1[3 * kChunk + 5] ^= 1;  // the fourth chunk, found nowhere else, no longer has its hash
  test::write_text(game_ / "data" / "level1.pak", level1);
  auto built = build_files(p, second.manifest, &first.manifest, folders(), packs_.fetch(second.manifest));
  ASSERT_TRUE(built) << built.error().text();
  expect_staged({renamed[1]});
  ASSERT_EQ(packs_.fetched.size(), 1u);
  const Chunk& chunk = second.manifest.chunks[packs_.fetched[0]];
  EXPECT_NE(test::read_text(log_file()).find("update: chunk " + short_name(chunk.sha256) +
                                             " is not intact in level1.pak; downloading it"),
            std::string::npos);
}

TEST_F(Staging, NothingIsWrittenThroughALinkInStaging) {
  if (test::under_wine()) GTEST_SKIP() << "Wine makes no symbolic links or junctions";
  const Files files = {{"data/level1.pak", random_bytes(1000, 9)}};
  const test::TestRelease release = test::make_release(files, kChunk);
  packs_.add(release);
  const fs::path players = dir_.path() / "Players";
  fs::create_directories(players);
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, keys(release.manifest)));
  fs::create_directories(staging_ / "partial");
  fs::create_directory_symlink(players, staging_ / "partial" / "data");

  auto built = stage(release.manifest);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().kind, UpdateErrorKind::Disk);
  EXPECT_TRUE(built.error().message.starts_with("data/level1.pak: ")) << built.error().message;
  EXPECT_NE(built.error().message.find((staging_ / "partial" / "data").string()), std::string::npos)
      << built.error().message;
  EXPECT_TRUE(fs::is_empty(players));
}

// A cancelled run or a restore of another release leaves its files in
// staging: here a file where this release needs a folder, or a folder where
// it needs a file, under "files" and under "partial". They give way.
TEST_F(Staging, LeftoversOfOtherReleasesInStagingGiveWay) {
  const Files files = {{"Data", random_bytes(700, 11)},
                       {"Maps/north.map", random_bytes(1000, 12)},
                       {"readme.txt", random_bytes(300, 13)},
                       {"Sounds/ping.wav", random_bytes(500, 14)}};
  const test::TestRelease release = test::make_release(files, kChunk);
  packs_.add(release);
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, {}));
  // Folders at Data and readme.txt, files at Maps and Sounds.
  for (const char* leftover : {"files/Data/level1.bin", "files/Maps",
                               "partial/readme.txt/old.txt", "partial/Sounds"}) {
    fs::create_directories((staging_ / leftover).parent_path());
    test::write_text(staging_ / leftover, "from an earlier release");
  }

  auto built = stage(release.manifest);
  ASSERT_TRUE(built) << built.error().text();
  EXPECT_EQ(*built, files.size());
  expect_staged(files);
  EXPECT_NE(test::read_text(log_file()).find("update: removed files/Maps from the staging "
                                             "folder; it was in the way of Maps/north.map"),
            std::string::npos);
}

TEST_F(Staging, BrokenDownloadsAndWrongBuildsAreTheDesignedErrors) {
  const Files files = {{"Hollow.exe", random_bytes(3 * kChunk, 10)}};
  const test::TestRelease release = test::make_release(files, kChunk);
  packs_.add(release);
  const ChunkFetch good = packs_.fetch(release.manifest);
  struct Case {
    const char* name;
    std::function<void(UpdatePlan&, GameManifest&, ChunkFetch&)> spoil;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a chunk other than the one expected",
       [&](UpdatePlan&, GameManifest&, ChunkFetch& fetch) {
         fetch.request = [&good](const DownloadRequest& r) {
           auto chunks = good.request(r);
           if (chunks && chunks->size() > 1) std::swap((*chunks)[0], (*chunks)[1]);
           return chunks;
         };
       },
       "downloads out of step with the plan"},
      {"a plan short of requests",
       [](UpdatePlan& p, GameManifest&, ChunkFetch&) { p.requests.clear(); },
       "more chunks needed than planned"},
      {"a request failing after its attempts",
       [](UpdatePlan&, GameManifest&, ChunkFetch& fetch) {
         fetch.request = [](const DownloadRequest&) -> std::expected<std::vector<DecodedChunk>, std::string> {
           return std::unexpected("server answered 500 Internal Server Error");
         };
       },
       "server answered 500 Internal Server Error"},
      {"a file whose chunks do not make its hash",
       [](UpdatePlan&, GameManifest& m, ChunkFetch&) { m.files[0].sha256[0] ^= 1; },
       "Hollow.exe does not match the manifest after building it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(staging_);
    GameManifest m = release.manifest;
    UpdatePlan p = plan(m);
    ChunkFetch fetch = good;
    c.spoil(p, m, fetch);
    auto built = build_files(p, m, nullptr, folders(), fetch);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind, UpdateErrorKind::Download);
    EXPECT_EQ(built.error().message, c.message);
    EXPECT_FALSE(fs::exists(staging_ / "files" / "Hollow.exe"));
  }
  // A wrong build leaves nothing to resume from.
  EXPECT_FALSE(fs::exists(staging_ / "partial" / "Hollow.exe"));
}

// Pack ranges from the development server, through the platform's HTTP client.
TEST_F(Staging, BuildsFromTheServersPackRanges) {
  if (auto why = test::DevServer::missing()) GTEST_SKIP() << "no dev server: " << *why;
  test::DevServer server;
  const Files files = first_files();
  const test::TestRelease release = test::make_release(files, kChunk);
  for (const auto& [name, bytes] : release.packs) server.put("/packs/" + name, bytes);
  const StagedRelease run = stage_release(game(), server.http_base(), release.manifest);
  ASSERT_TRUE(run.built) << run.built.error().text();
  expect_staged(files);
  EXPECT_EQ(run.counters.downloaded, run.plan.to_download);
  EXPECT_EQ(run.counters.requests, run.plan.requests.size());
}

}  // namespace
}  // namespace corvane::update
