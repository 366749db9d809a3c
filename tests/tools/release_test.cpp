/*
 * Follows a game release from source files to staged ones: content is cut into chunks, compressed,
 * laid out in packs, listed in a signed manifest and rebuilt from an HTTP server. The first tests
 * drive single stages directly. Those on GameRelease publish source_ into output_ with the real
 * program, load the manifest with the engine's parser and stage it beside a game folder. The dev
 * server works on a copy of output_, so every release a test needs must be published before that
 * copy is made. Random content comes from fixed seeds, which keeps the sizes under test
 * repeatable.
 */
#include <gtest/gtest.h>

#include <random>

#include "crypto/hash.h"
#include "install/update_run.h"
#include "publish/chunker.h"
#include "publish/compress_queue.h"
#include "publish/game_release.h"
#include "publish/pack_writer.h"
#include "signature/signature.h"
#include "support/isolated_home.h"
#include "support/minisign_tool.h"
#include "support/run_program.h"
#include "common/case_mapping.h"
#include "common/throttle.h"
#include "support/devserver.h"
#include "support/static_server.h"
#include "update/http.h"
#include "update/manifest.h"
#include "update/owner.h"
#include "update/stage.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::publish {
namespace {

namespace fs = std::filesystem;

// The same seed gives the same bytes on every platform. They hardly compress, so the size of a
// pack stays close to that of the content put into it.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Chunk hashes in file order.
std::vector<std::string> chunk_hashes(std::string_view bytes, const ChunkSizes& sizes) {
  std::vector<std::string> hashes;
  // cut_chunks returns lengths, not offsets. It is called once, on the whole view, before the loop
  // starts to shorten it; each remove_prefix then leaves the next chunk at the front.
  for (std::size_t length : cut_chunks(bytes, sizes)) {
    hashes.push_back(crypto::sha256_hex(bytes.substr(0, length)));
    bytes.remove_prefix(length);
  }
  return hashes;
}

TEST(ContentDefinedChunks, AnInsertionChangesOnlyTheChunksAroundIt) {
  // With 2 MiB of content, chunks of at most 65536 bytes give at least 32 of them, and chunks of
  // at least 4096 bytes at most 512. The count is checked against these two bounds below.
  const ChunkSizes sizes{4096, 16384, 65536};
  const std::string original = random_bytes(2 * 1024 * 1024, 1);
  std::string changed = original;
  // Moves everything after offset 700000 by 20 bytes. With cuts at fixed offsets, every later
  // chunk would change; cuts that depend on the content fall into step again soon after the
  // insertion.
  changed.insert(700000, "a few inserted bytes");
  const auto before = chunk_hashes(original, sizes);
  const auto after = chunk_hashes(changed, sizes);
  std::size_t kept = 0;
  for (const auto& hash : after) kept += std::count(before.begin(), before.end(), hash);
  // At most three of the old chunks may be lost. The 3 is added on the left because subtracting it
  // from an unsigned size could wrap around.
  EXPECT_GE(kept + 3, before.size()) << "of " << before.size() << " chunks";

  for (std::size_t length : cut_chunks(original, sizes)) EXPECT_LE(length, sizes.max);
  EXPECT_GT(before.size(), original.size() / sizes.max);
  EXPECT_LT(before.size(), original.size() / sizes.min);
  EXPECT_TRUE(cut_chunks("", sizes).empty());
}

// Streams come back in the order they were given, whichever worker finished
// first, so packs are laid out as one thread would lay them out.
TEST(CompressQueue, HandsStreamsBackInOrderWithinItsLimit) {
  CompressQueue queue(2, 3);
  std::vector<std::string> chunks;
  for (unsigned i = 0; i < 12; ++i) {
    // Large and small alternate, so that later chunks often finish first.
    chunks.push_back(i % 2 ? "small " + std::to_string(i) : random_bytes(600000, 20 + i));
  }
  // Also the index of the chunk whose stream must come next.
  std::size_t taken = 0;
  // Compares the stream with one compressed here on the test's own thread, which checks order and
  // bytes together. A failed ASSERT leaves only the lambda and does not count the stream, so the
  // final check on taken fails as well.
  auto take_one = [&] {
    auto stream = queue.take();
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(*stream, *compress_chunk(chunks[taken])) << taken;
    ++taken;
  };
  // Room is made before each submit, so streams are taken while later chunks are still being
  // handed in. The ones left at the end are drained after the loop.
  for (const std::string& chunk : chunks) {
    while (queue.full()) take_one();
    queue.submit(chunk);
  }
  while (!queue.empty()) take_one();
  EXPECT_EQ(taken, chunks.size());
}

TEST(PackWriter, PacksFillToTheTargetAndAreNamedByTheirBytes) {
  test::TempDir dir;
  const fs::path packs = dir.path() / "packs";
  const std::string a(60, 'a'), b(50, 'b'), c(30, 'c'), huge(200, 'h');
  // A pack of these bytes is there already: it is kept, not written again.
  const std::string earlier = crypto::sha256_hex(b + c);
  fs::create_directories(packs);
  test::write_text(packs / earlier, b + c);
  // An unchanged time at the end shows that the pack was not rewritten with the same bytes.
  const auto earlier_time = fs::last_write_time(packs / earlier);

  // With a target of 100, a and b would make 110, so b opens pack 1; c brings that to 80. The 200
  // bytes of huge fit nowhere and leave no room after them, so the second a opens pack 3.
  PackWriter writer(packs.string(), 100);
  std::vector<PackPlace> places;
  for (const std::string* stream : {&a, &b, &c, &huge, &a}) {
    auto place = writer.append(*stream);
    ASSERT_TRUE(place) << place.error();
    places.push_back(*place);
  }
  ASSERT_TRUE(writer.finish());
  // a fills the first pack, b does not fit beside it, c does beside b; a
  // stream over the target has a pack of its own.
  const std::vector<std::pair<std::uint32_t, std::uint64_t>> expected = {
      {0, 0}, {1, 0}, {1, 50}, {2, 0}, {3, 0}};
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(std::pair(places[i].pack, places[i].offset), expected[i]) << i;
  }
  // Packs 0 and 3 hold the same bytes and so share a name: four entries, but only three files in
  // the folder.
  const std::vector<std::string> names = {crypto::sha256_hex(a), earlier, crypto::sha256_hex(huge),
                                          crypto::sha256_hex(a)};
  EXPECT_EQ(writer.names(), names);
  for (const std::string& name : names) EXPECT_TRUE(fs::is_regular_file(packs / name)) << name;
  EXPECT_EQ(test::read_text(packs / names[2]), huge);
  EXPECT_EQ(fs::last_write_time(packs / earlier), earlier_time);
  EXPECT_EQ(std::distance(fs::directory_iterator(packs), {}), 3);  // no temporary left

  // A refused release takes back what it added, and only that.
  writer.remove_added();
  EXPECT_EQ(std::distance(fs::directory_iterator(packs), {}), 1);
  EXPECT_TRUE(fs::exists(packs / earlier));
}

// A key pair made by minisign, a source folder and an output folder that all releases of one test
// share. Publishing twice therefore adds the second release to the packs of the first.
class GameRelease : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running without a key.
  void SetUp() override {
    keys_ = test::minisign_keys(dir_.path(), "studio");
    auto key = signature::parse_public_key(test::read_text(keys_.public_file));
    ASSERT_TRUE(key) << key.error();
    public_key_ = *key;
  }
  // Replaces a file that is already there, which is how a test turns one release into the next.
  void put(const std::string& path, const std::string& bytes) {
    fs::create_directories((source_ / path).parent_path());
    test::write_text(source_ / path, bytes);
  }
  // Game, edition and variant stay fixed, so releases of one test differ only in label, program
  // and the content of source_.
  test::ProgramRun publish(const std::string& label, const std::string& exe = "Game.exe") {
    return test::run_program(CORVANE_PUBLISH_EXE,
                             {"release", "--secret", keys_.secret_file.string(), "--game", "hollow",
                              "--edition", "base", "--label", label, "--variant", "win64", "--exe",
                              exe, source_.string(), output_.string()});
  }
  // Label 1.0.0b gives served/manifests/hollow/1.0.0b.json; its signature has the same name plus
  // .minisig.
  fs::path manifest_file(const std::string& label) const {
    return output_ / "manifests" / "hollow" / (label + ".json");
  }
  // Checks the signature before the content is used. On failure it records the error and returns
  // an empty manifest, so that the caller has a value to go on with.
  update::GameManifest load(const std::string& label) {
    auto m = update::parse_signed_manifest(test::read_text(manifest_file(label)),
                                           test::read_text(manifest_file(label).string() + ".minisig"),
                                           public_key_);
    EXPECT_TRUE(m) << m.error();
    return m ? *m : update::GameManifest{};
  }
  // Needs a published release: without the packs folder the iterator throws.
  std::uint64_t packed_bytes() const {
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(output_ / "packs")) total += entry.file_size();
    return total;
  }

  // Stages `next` beside `game` from the packs under `base` + "/packs/".
  static StagedRelease stage(const fs::path& game, const std::string& base,
                             const update::GameManifest& next,
                             const update::GameManifest* old = nullptr,
                             const Throttle* throttle = nullptr) {
    return stage_release(game.string(), base, next, old, throttle);
  }

  // Every file of `source` staged beside `game` byte for byte, and nothing else.
  static void expect_staged(const fs::path& game, const fs::path& source) {
    // Staging works in a sibling of the game folder, named after it, and not inside it.
    const fs::path staged = game.string() + ".update/files";
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      const fs::path copy = staged / fs::relative(entry.path(), source);
      // The comparison is made inside EXPECT_TRUE so that a mismatch prints the path and not
      // megabytes of file content.
      EXPECT_TRUE(fs::is_regular_file(copy) && test::read_text(copy) == test::read_text(entry.path()))
          << copy;
    }
    // Every source file was found above, so equal counts mean that there are no extra files. Empty
    // folders are not compared.
    std::size_t copies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(staged)) copies += entry.is_regular_file();
    EXPECT_EQ(copies, files);
  }

  // Must stay ahead of source_ and output_: members are initialised in the order they are
  // declared, and both paths are built from this folder.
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
  // The empty file has no content to put into a chunk but must still be listed.
  EXPECT_EQ(m.files.size(), 3u);
  EXPECT_EQ(m.exe, "Game.exe");
  // offset and length locate the compressed stream within its pack, while size and sha256 describe
  // the content after decoding. Each slice is decoded alone by the stock brotli program, so no
  // chunk may depend on its neighbours.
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
  // The replacement is as long as what it replaces, so nothing after it moves and only chunks that
  // touch this region change.
  big.replace(6 * 1024 * 1024, region.size(), region);
  put("big.bin", big);
  put("notes.txt", "new in 1.0.1");
  auto run = publish("1.0.1b");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::uint64_t added = packed_bytes() - first;
  // Random bytes hardly compress, so well over half of the 1 MiB must turn up in the packs. The
  // upper bound is 3 + 4 = 7 MiB, which leaves room for chunks that reach past the region's edges
  // but stays below the 12 MiB of packing everything again.
  EXPECT_GT(added, region.size() / 2);
  EXPECT_LT(added, 3 * region.size() + 4 * 1024 * 1024) << "of " << first << " bytes packed before";
  EXPECT_EQ(std::distance(fs::directory_iterator(output_ / "packs"), {}), first_packs + 1);
  const update::GameManifest m = load("1.0.1b");
  EXPECT_GT(m.packs.size(), 1u);  // the first release's pack is referenced where it lies

  // The same release again adds nothing.
  ASSERT_EQ(publish("1.0.2b").exit_code, 0);
  // Only the label differs, so every chunk is already in a pack.
  EXPECT_EQ(packed_bytes() - first, added);
}

TEST_F(GameRelease, WhatTheLauncherWouldRefuseIsNeverWritten) {
  put("Game.exe", "program");
  put("con.txt", "a device name on Windows");
  auto run = publish("1.0.0b");
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("refused file entry \"con.txt\""), std::string::npos) << run.err;
  // Not even the folder exists, so the refusal came before the first write.
  EXPECT_FALSE(fs::exists(output_));

  // Takes away the first cause, so that the next refusal can come only from the missing program.
  fs::remove(source_ / "con.txt");
  run = publish("1.0.0b", "Missing.exe");
  EXPECT_NE(run.err.find("the program \"Missing.exe\" is not one of the files"), std::string::npos)
      << run.err;
  // The program is the valid default again; this time it is the label that is refused.
  run = publish("1.0");
  EXPECT_NE(run.exit_code, 0);
  EXPECT_FALSE(fs::exists(output_));
}

TEST(ManifestSizeCap, APublishedManifestMustFitWhatTheLauncherFetches) {
  // 67,108,864 bytes is 64 MiB, the largest size allowed, for which no message comes back. One
  // byte more is refused.
  EXPECT_EQ(unfetchable_manifest(67'108'864), std::nullopt);
  EXPECT_EQ(unfetchable_manifest(67'108'865),
            "the manifest would be 67108865 bytes, but the launcher fetches at most 67108864 "
            "bytes of manifest; publish fewer files or larger chunks");
}

// Byte ranges of pack requests in the server's log, as [start, end).
std::vector<std::pair<std::uint64_t, std::uint64_t>> pack_ranges(const nlohmann::json& requests) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (const auto& request : requests) {
    // Requests without a range header get an empty string here and are skipped, as are those for
    // anything but packs.
    const std::string range = request.value("range", "");
    if (!request.value("path", "").starts_with("/packs/") || !range.starts_with("bytes=")) continue;
    const std::size_t dash = range.find('-');
    // An HTTP range includes its last byte, hence the + 1: "bytes=100-199" has its dash at 9, so 9
    // - 6 = 3 characters give 100, and 199 + 1 gives 200, the range [100, 200).
    ranges.emplace_back(std::stoull(range.substr(6, dash - 6)), std::stoull(range.substr(dash + 1)) + 1);
  }
  return ranges;
}

TEST_F(GameRelease, StagesAlikeFromNginxAndFromTheDevServer) {
  if (auto why = test::StaticServer::missing()) GTEST_SKIP() << *why;
  put("Game.exe", random_bytes(3 * 1024 * 1024, 6));
  put("Data/level1.bin", std::string(2 * 1024 * 1024, 'L') + random_bytes(5000, 7));
  // Forty files of 100 to 1543 bytes, beside the large ones, so that many short pieces are staged
  // too.
  for (int i = 0; i < 40; ++i) put("Data/small/" + std::to_string(i) + ".txt", random_bytes(100 + i * 37, 8 + i));
  put("Data/empty.txt", "");
  ASSERT_EQ(publish("1.0.0b").exit_code, 0);
  const update::GameManifest m = load("1.0.0b");

  test::DevServer server;
  fs::copy(output_, server.data(), fs::copy_options::recursive);
  const test::StaticServer nginx(output_);
  for (const auto& [name, base] : {std::pair{"dev", server.http_base()}, {"nginx", nginx.base()}}) {
    SCOPED_TRACE(name);
    // A game folder for each server, so the second run cannot pick up what the first one staged.
    const fs::path game = dir_.path() / name / "Hollow";
    auto run = stage(game, base, m);
    ASSERT_TRUE(run.built) << run.built.error().text();
    expect_staged(game, source_);
    // Each planned byte is fetched once: nothing is requested again and nothing is left out.
    EXPECT_EQ(run.counters.downloaded, run.plan.to_download);
  }
}

TEST_F(GameRelease, ASecondReleaseDownloadsOnlyItsChangedChunks) {
  std::string big = random_bytes(24 * 1024 * 1024, 9);
  put("Game.exe", "program");
  put("big.bin", big);
  auto published = publish("1.0.0b");
  ASSERT_EQ(published.exit_code, 0) << published.err;
  const std::uint64_t first_packed = packed_bytes();
  const update::GameManifest first = load("1.0.0b");
  const fs::path game = dir_.path() / "Hollow";
  // The installed game is the first release, so it must be copied before the source is changed
  // below.
  fs::copy(source_, game, fs::copy_options::recursive);

  big.replace(10 * 1024 * 1024, 1024 * 1024, random_bytes(1024 * 1024, 10));
  put("big.bin", big);
  put("notes.txt", "new in 1.0.1");
  ASSERT_EQ(publish("1.0.1b").exit_code, 0);
  const update::GameManifest second = load("1.0.1b");
  const std::uint64_t added = packed_bytes() - first_packed;

  test::DevServer server;
  fs::copy(output_, server.data(), fs::copy_options::recursive);
  // With the first manifest and the installed files, chunks that did not change can be taken from
  // disk instead of the server.
  auto run = stage(game, server.http_base(), second, &first);
  ASSERT_TRUE(run.built) << run.built.error().text();
  // big.bin and notes.txt; Game.exe is the same in both releases and is not built.
  EXPECT_EQ(*run.built, 2u);
  std::uint64_t packed = 0;
  for (const update::Chunk& chunk : second.chunks) packed += chunk.length;
  // The download may not exceed what the second release added to the packs, since all else is in
  // the installed game.
  EXPECT_LE(run.counters.downloaded, added);
  std::printf("second release: %llu of %llu packed bytes downloaded (ratio %.4f)\n",
              static_cast<unsigned long long>(run.counters.downloaded),
              static_cast<unsigned long long>(packed),
              static_cast<double>(run.counters.downloaded) / static_cast<double>(packed));
  const fs::path staged = game.string() + ".update/files";
  EXPECT_TRUE(test::read_text(staged / "big.bin") == big);
  EXPECT_EQ(test::read_text(staged / "notes.txt"), "new in 1.0.1");
}

TEST_F(GameRelease, AStagingRunKilledMidFileResumesFromItsLastWholeChunk) {
  put("Game.exe", "program");
  put("big.bin", random_bytes(40 * 1024 * 1024, 11));
  ASSERT_EQ(publish("1.0.0b").exit_code, 0);
  const update::GameManifest m = load("1.0.0b");
  test::DevServer server;
  fs::copy(output_, server.data(), fs::copy_options::recursive);
  const fs::path game = dir_.path() / "Hollow";
  const fs::path partial = game.string() + ".update/partial/big.bin";

  // The child stages while the parent watches its partial file grow and kills it partway.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // At 4 MiB a second the 40 MiB take about ten seconds, which leaves the parent time to stop
    // the run in the middle of the file.
    Throttle slow;
    slow.bytes_per_second = 4 * 1024 * 1024;
    // _exit ends the child without running the test program's exit handlers or flushing output
    // buffers copied by the fork.
    _exit(stage(game, server.http_base(), m, nullptr, &slow).built ? 0 : 1);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::error_code error;
  // Until the file exists, file_size returns the largest possible value and sets error, so the
  // size test alone would end the wait at once. A later successful call clears error again.
  while (fs::file_size(partial, error) < 14 * 1024 * 1024 + 300000 || error) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "staging never got far";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Read after the child has been reaped, so it can send no more requests, and before the reset,
  // so that the first run's ranges are kept apart from the second's.
  const auto before = pack_ranges(server.requests());
  ASSERT_FALSE(before.empty());
  server.reset();

  auto run = stage(game, server.http_base(), m);
  ASSERT_TRUE(run.built) << run.built.error().text();
  expect_staged(game, source_);
  ASSERT_FALSE(run.plan.to_build.empty());
  const update::FileToBuild& big = run.plan.to_build.back();
  EXPECT_EQ(m.files[big.file].path, "big.bin");
  // What the second run accepted as already done. The file held over 14 MiB when the child was
  // killed; the lower bound allows for a tail that is not kept.
  EXPECT_GT(big.partial.bytes, 8u * 1024 * 1024);
  std::uint64_t again = 0;
  for (const auto& [start, end] : pack_ranges(server.requests())) {
    // The overlap of two ranges: [0, 100) and [80, 180) share 100 - 80 = 20 bytes. For ranges that
    // lie apart the unsigned difference wraps, but read as a signed number it is negative, and max
    // turns it into 0.
    for (const auto& [s, e] : before) again += std::max<std::int64_t>(0, std::min(end, e) - std::max(start, s));
  }
  // The request whose chunks were being written and the one fetched ahead of
  // it were unfinished; nothing before them is downloaded again.
  std::uint64_t unfinished = 0;
  // Starts at the last two requests, or at the first when there is only one, since size - 2 would
  // wrap around.
  for (std::size_t i = before.size() >= 2 ? before.size() - 2 : 0; i < before.size(); ++i) {
    unfinished += before[i].second - before[i].first;
  }
  EXPECT_LE(again, unfinished) << "bytes downloaded twice";
}

TEST_F(GameRelease, AReleaseWrittenByAnIndependentScriptStages) {
  put("Game.exe", random_bytes(700000, 12));
  // A path with letters outside ASCII must come through the manifest and the staging unchanged.
  put("Data/Ünïcode Карта.dat", std::string(900000, 'x') + random_bytes(1000, 13));
  put("Data/empty.txt", "");
  auto written = test::run_program("/usr/bin/python3", {CORVANE_SOURCE_DIR "/tests/tools/write_release.py",
                                                        source_.string(), output_.string()});
  ASSERT_EQ(written.exit_code, 0) << written.err;
  // The script's manifest is read without a signature, so load, which demands one, is not used
  // here.
  auto m = update::parse_manifest(test::read_text(output_ / "manifest.json"));
  ASSERT_TRUE(m) << m.error();
  // Two files have content, so more than three chunks means that at least one was cut into
  // several.
  EXPECT_GT(m->chunks.size(), 3u);
  test::DevServer server;
  fs::copy(output_, server.data(), fs::copy_options::recursive);
  const fs::path game = dir_.path() / "Hollow";
  auto run = stage(game, server.http_base(), *m);
  ASSERT_TRUE(run.built) << run.built.error().text();
  expect_staged(game, source_);
}

}  // namespace
}  // namespace corvane::publish
