// Pack ranges from the development server: the status and length rules, the
// attempts and their log lines, pause, cancel and the rate limit.
#include "update/http.h"

#include <gtest/gtest.h>

#include <chrono>

#include "log/log.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/run_program.h"

namespace corvane::update {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The full name has 64 characters, but errors and log lines show just the first 12, so the
// expected texts below say 777777777777.
const std::string kPackName = std::string(12, '7') + std::string(52, '0');

// One server serves the whole suite, while the folder, log file and manifest are new for each
// test. reset() drops misbehaviour rules and recorded requests but keeps what put() stored, so a
// test can call it midway and still download the pack.
class PackRanges : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = test::start_suite_server(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "no dev server: " << *test::DevServer::missing();
    server_->reset();
    log::start({false, log_file()});
    // Three chunks packed by the brotli tool, one after another.
    manifest_.packs = {kPackName};
    // Six bytes stand before the first chunk, so its offset is 6 and a mix-up between chunk
    // offsets and the start of the pack would show.
    std::string pack = "HEADER";
    for (const std::string& bytes : {std::string(70000, 'a'), std::string("second"), std::string(3000, 'c')}) {
      const fs::path in = dir_.path() / "chunk";
      test::write_text(in, bytes);
      const std::string stored = test::run_program("/usr/bin/brotli", {"-c", in.string()}).out;
      // Hash and size describe the plain bytes, offset and length the packed ones. The entry has
      // to be added before the pack grows, while pack.size() is still the place where this chunk
      // starts.
      manifest_.chunks.push_back({crypto::sha256(bytes), bytes.size(), pack.size(), stored.size(), 0});
      pack += stored;
    }
    server_->put("/packs/p", pack);
  }
  void TearDown() override { log::start({false, ""}); }

  std::string log_file() const { return (dir_.path() / "launcher.log").string(); }
  DownloadRequest all_three() const {
    // The range runs from the first chunk's offset to the last chunk's end, so it leaves out the
    // header. 73006 is the unpacked total, 70000 + 6 + 3000.
    const Chunk& last = manifest_.chunks[2];
    const std::uint64_t start = manifest_.chunks[0].offset;
    return {0, start, last.offset + last.length - start, 73006, {0, 1, 2}};
  }
  PackDownloads downloads(DownloadControl control = {}, const Throttle* throttle = nullptr) {
    return PackDownloads(manifest_, server_->http_base(), {{kPackName, "/packs/p"}}, throttle,
                         std::move(control));
  }

  static inline std::unique_ptr<test::DevServer> server_;
  test::TempDir dir_;
  GameManifest manifest_;
};

TEST_F(PackRanges, ARequestArrivesDecodedWithItsCountsAndLogLine) {
  auto d = downloads();
  const DownloadRequest r = all_three();
  auto chunks = d.download_request(r);
  ASSERT_TRUE(chunks) << chunks.error();
  ASSERT_EQ(chunks->size(), 3u);
  EXPECT_EQ((*chunks)[1].bytes, "second");
  EXPECT_EQ(d.counters().requests, 1u);
  EXPECT_EQ(d.counters().retries, 0u);
  EXPECT_EQ(d.counters().downloaded, r.length);
  const json sent = server_->requests().back();
  // HTTP ranges include both ends, hence the -1: 100 bytes from offset 6 would be asked for as
  // bytes=6-105. The log line gives start and length instead.
  EXPECT_EQ(sent["headers"]["range"], "bytes=6-" + std::to_string(6 + r.length - 1));
  EXPECT_NE(test::read_text(log_file()).find("update: pack 777777777777 bytes 6+" +
                                             std::to_string(r.length) + " (3 chunks) in "),
            std::string::npos);
  auto alone = d.download_chunk(2);
  ASSERT_TRUE(alone) << alone.error();
  EXPECT_EQ(*alone, std::string(3000, 'c'));
}

TEST_F(PackRanges, ServersThatMisbehaveFailTheAttemptWithTheirOwnText) {
  struct Case {
    const char* name;
    json rule;
    std::string error;
  };
  const DownloadRequest r = all_three();
  const Case cases[] = {
      {"whole pack", {{"ignoreRange", true}}, "the server ignored the byte range"},
      {"expired", {{"status", 403}}, "the download link has expired; a new plan is needed"},
      {"not found", {{"status", 404}}, "HTTP 404 Not Found"},
      {"ten bytes more", {{"extraBytes", 10}}, "the answer is larger than expected"},
      {"closed early", {{"cutAfter", 10}}, "10 bytes instead of " + std::to_string(r.length)},
  };
  for (const Case& c : cases) {
    server_->reset();
    json rule = c.rule;
    rule["path"] = "/packs/p";
    server_->misbehave(rule);
    // Counters belong to the object, so each case needs a new one to see exactly 3 requests, 2 of
    // them retries.
    auto d = downloads();
    auto chunks = d.download_request(r);
    ASSERT_FALSE(chunks) << c.name;
    EXPECT_EQ(chunks.error(), "pack 777777777777 at 6: " + c.error) << c.name;
    EXPECT_EQ(d.counters().requests, 3u) << c.name;
    EXPECT_EQ(d.counters().retries, 2u) << c.name;
    // The cases share one log file. Their error texts all differ, so a line left by an earlier
    // case cannot satisfy this search.
    EXPECT_NE(test::read_text(log_file()).find(", attempt 3 of 3: " + c.error), std::string::npos)
        << c.name;
  }
  // One bad answer, then good ones: the second attempt succeeds.
  server_->reset();
  server_->misbehave({{"path", "/packs/p"}, {"ignoreRange", true}, {"times", 1}});
  auto d = downloads();
  EXPECT_TRUE(d.download_request(r));
  EXPECT_EQ(d.counters().retries, 1u);
}

TEST_F(PackRanges, DoneCountsEachPlannedByteOnceAndReceivedEveryByteOnTheWire) {
  std::uint64_t done = 0;
  std::uint64_t received = 0;
  // The callbacks are, in order, paused, cancelled, bytes done and bytes received; the first two
  // stay empty here.
  const DownloadControl counting{{}, {}, [&](std::uint64_t n) { done += n; },
                                 [&](std::uint64_t n) { received += n; }};
  const DownloadRequest r = all_three();
  auto d = downloads(counting);
  ASSERT_TRUE(d.download_request(r));
  // A local copy found damaged is fetched again alone: received, not planned.
  ASSERT_TRUE(d.download_chunk(2));
  // Both counts are in packed bytes. The second fetch of chunk 2 adds its length to received but
  // leaves done at the planned total.
  EXPECT_EQ(done, r.length);
  EXPECT_EQ(received, r.length + manifest_.chunks[2].length);

  // Answers of the right length that fail their check are received on every
  // attempt and never done.
  done = received = 0;
  // Flipping one bit of the expected hash makes a correct answer fail its check. Chunks 0 and 2
  // still match, yet done stays 0, because the request counts as a whole, while three attempts
  // receive its length three times.
  manifest_.chunks[1].sha256[0] ^= 1;
  auto refused = downloads(counting).download_request(r);
  ASSERT_FALSE(refused);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(received, 3 * r.length);
}

TEST_F(PackRanges, UnknownPacksCancelAndPauseAreKeptBeforeAnyRequest) {
  auto d = downloads();
  EXPECT_EQ(d.fetch_pack_range(std::string(64, 'f'), 0, 10).error(), "not in the plan");
  EXPECT_EQ(*d.fetch_pack_range(kPackName, 0, 0), "");

  int paused_looks = 0;
  bool cancel = false;
  // The first two looks answer paused and the third lets the request go. Both callbacks read the
  // locals by reference, so setting `cancel` later reaches this same object.
  auto held = downloads({[&] { return ++paused_looks < 3; }, [&] { return cancel; }, {}, {}});
  server_->reset();
  EXPECT_TRUE(held.download_request(all_three()));
  EXPECT_GE(paused_looks, 3);

  cancel = true;
  // Clears the requests of the download that went through, so that the empty list below speaks for
  // the cancelled one alone.
  server_->reset();
  auto cancelled = held.download_request(all_three());
  EXPECT_EQ(cancelled.error(), "pack 777777777777 at 6: cancelled");
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(PackRanges, TheRateLimitSlowsTheBodyAndIsReadForEveryPiece) {
  server_->put("/big", std::string(60'000, 'b'));
  Throttle throttle;
  throttle.bytes_per_second = 100'000;
  const auto began = std::chrono::steady_clock::now();
  auto body = fetch_url(server_->http_base() + "/big", std::nullopt, 60'000, &throttle);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->size(), 60'000u);
  // 60,000 bytes at 100,000 a second take about 600 ms; asking for 500 leaves room for timing
  // differences.
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace corvane::update
