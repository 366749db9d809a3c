// The launcher's self-update: the signed feed's checks, and the three
// commands against the development server's feed, down to a real stand-in
// installer started by the real launcher.
#include "selfupdate/self_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <utility>

#include "app/managed_state.h"
#include "app/setup.h"
#include "common/clock.h"
#include "crypto/base64.h"
#include "install/jobs.h"
#include "log/log.h"
#include "publish/minisign_files.h"
#include "selfupdate/attempt.h"
#include "selfupdate/latest.h"
#include "selfupdate/update_folder.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/recording_events.h"
#include "support/run_program.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kRecordVariable = "CORVANE_TEST_INSTALLER_RECORD";
constexpr const char* kInstallerName = "corvane-setup-0.3.0.exe";
// Stays in the update folder after a download, whether it succeeded or failed, so the folder
// listings below expect it next to the installer.
constexpr const char* kLockName = "download.lock";

// Both halves come from one generated pair, so what `secret` signs, `key` verifies.
struct Signer {
  publish::SecretKey secret;
  signature::PublicKey key;
};

// Makes a fresh pair on each call. Two signers therefore never accept each other's signatures,
// which the stranger's feed below depends on.
Signer new_signer() {
  auto pair = publish::make_key_pair();
  EXPECT_TRUE(pair) << pair.error();
  return {*publish::parse_secret_key(pair->secret_text),
          *signature::parse_public_key(pair->public_text)};
}

// The signature covers the exact bytes of `document`, so a caller has to sign the very string it
// passes to the check.
std::string signed_by(const Signer& signer, const std::string& document) {
  return *publish::sign_document(document, signer.secret, "test feed");
}

// A feed as the studio writes it, with one member changed (null removes it).
std::string feed_with(const char* name, const json& value) {
  // These values pass every check as they stand. A case changes a single member, so its result can
  // be put down to that member alone.
  json feed = {{"version", "0.3.0"},
               {"file", kInstallerName},
               {"size", 1000},
               {"sha256", std::string(64, 'a')}};
  // Null erases the member instead of storing a JSON null, so the sha256 case meets "missing
  // member" and not a complaint about the type.
  if (value.is_null()) {
    feed.erase(name);
  } else {
    feed[name] = value;
  }
  return feed.dump();
}

TEST(CheckFeed, TrustsOnlyTheKeyThenJudgesVersionsByNumberAndTheInstallerByTheRules) {
  const Signer studio = new_signer();
  const Signer stranger = new_signer();
  struct Case {
    std::string feed;
    std::string own;
    std::string expected;  // the version offered, "none", or the error text
    const Signer* signer = nullptr;
  };
  const std::string unexpected = "the feed names an unexpected installer";
  // Versions compare number by number: as text, 0.2.10 would sort before 0.2.9, and 0.2.1 after
  // 0.10.0. The limits are tried on both sides: 96 letters plus ".exe" make a name of 100
  // characters, which passes, while 101 is refused. A size of 268,435,456 bytes (256 MiB) passes,
  // and one byte more or zero is refused. The hash has to be 64 lowercase hex digits.
  const std::vector<Case> cases = {
      {feed_with("version", "0.3.0"), "0.2.10", "0.3.0"},
      {feed_with("version", "0.2.10"), "0.2.9", "0.2.10"},
      {feed_with("version", "0.2.1"), "0.2.1", "none"},
      {feed_with("version", "0.2.1"), "0.10.0", "none"},
      {feed_with("version", "1.2"), "0.2.1", "unexpected version 1.2 (this is 0.2.1)"},
      {feed_with("version", "1.2.x"), "0.2.1", "unexpected version 1.2.x (this is 0.2.1)"},
      {feed_with("version", "1.2.3.4"), "0.2.1", "unexpected version 1.2.3.4 (this is 0.2.1)"},
      {feed_with("file", "Setup.EXE"), "0.2.1", unexpected},
      {feed_with("file", ".setup.exe"), "0.2.1", unexpected},
      {feed_with("file", "corvane setup.exe"), "0.2.1", unexpected},
      {feed_with("file", "../setup.exe"), "0.2.1", unexpected},
      {feed_with("file", std::string(96, 'a') + ".exe"), "0.2.1", "0.3.0"},
      {feed_with("file", std::string(97, 'a') + ".exe"), "0.2.1", unexpected},
      {feed_with("size", 0), "0.2.1", unexpected},
      {feed_with("size", 268'435'457), "0.2.1", unexpected},
      {feed_with("size", 268'435'456), "0.2.1", "0.3.0"},
      {feed_with("size", -1), "0.2.1", "\"size\" is not an unsigned number"},
      {feed_with("sha256", std::string(64, 'A')), "0.2.1", unexpected},
      {feed_with("sha256", std::string(63, 'a')), "0.2.1", unexpected},
      {feed_with("sha256", nullptr), "0.2.1", "missing member \"sha256\""},
      {feed_with("version", 3), "0.2.1", "\"version\" is not a string"},
  };
  for (const Case& c : cases) {
    // Each feed carries a valid signature from the expected key, so only its content can decide
    // the outcome.
    auto checked = selfupdate::check_feed(c.feed, signed_by(studio, c.feed), studio.key, c.own);
    // The check has three outcomes: an error, success with nothing to offer, and success with a
    // feed. Folding them into one string lets a single column of the table state which one is due.
    const std::string got = !checked   ? checked.error()
                            : *checked ? (*checked)->version
                                       : std::string("none");
    EXPECT_EQ(got, c.expected) << c.feed << " against " << c.own;
  }

  const std::string feed = feed_with("version", "0.3.0");
  // The feed is the acceptable one and its signature is sound, but it was made with another key
  // than the one passed in.
  auto foreign = selfupdate::check_feed(feed, signed_by(stranger, feed), studio.key, "0.2.1");
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(),
            "signature check failed: The signature was created with a different key than the "
            "one provided");
  // The added space leaves the JSON's meaning alone but not its bytes, so the signature no longer
  // fits.
  auto changed = selfupdate::check_feed(feed + " ", signed_by(studio, feed), studio.key, "0.2.1");
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), "signature check failed: The signature verification failed");
  // Feed and signature are both unreadable here. The error names the signature, which shows that
  // it is dealt with before the feed is parsed.
  EXPECT_TRUE(selfupdate::check_feed("{", "garbage", studio.key, "0.2.1")
                  .error()
                  .starts_with("bad signature file: "));
  // The first dereference takes off the error layer. What remains is the optional feed, empty when
  // nothing newer is offered.
  auto parsed = *selfupdate::check_feed(feed, signed_by(studio, feed), studio.key, "0.2.1");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->file, kInstallerName);
  EXPECT_EQ(parsed->size, 1000u);
  EXPECT_EQ(parsed->sha256, std::string(64, 'a'));
}

TEST(Attempt, TheRecordIsCompactAndCountsWithinADayEitherWay) {
  EXPECT_EQ(selfupdate::attempt_json({"0.3.0", 1700000000}),
            R"({"version":"0.3.0","at":1700000000})");
  // Larger than 86'400, so the subtractions below can't wrap around in unsigned arithmetic.
  const std::uint64_t now = 1'000'000;
  // An attempt holds back the automatic install while it lies less than 86,400 seconds away in
  // either direction: 86,399 gives false, 86,400 gives true. A time in the future counts by the
  // same distance. An attempt of another version doesn't hold anything back, even when made this
  // very second.
  const std::vector<std::pair<std::optional<selfupdate::Attempt>, bool>> cases = {
      {std::nullopt, true},
      {selfupdate::Attempt{"0.3.0", now - 86'399}, false},
      {selfupdate::Attempt{"0.3.0", now - 86'400}, true},
      {selfupdate::Attempt{"0.3.0", now + 86'399}, false},
      {selfupdate::Attempt{"0.3.0", now + 86'400}, true},
      {selfupdate::Attempt{"0.2.9", now}, true},
  };
  for (const auto& [attempt, automatic] : cases) {
    EXPECT_EQ(selfupdate::offer_is_automatic(attempt, "0.3.0", now), automatic)
        << (attempt ? selfupdate::attempt_json(*attempt) : "none");
  }
  // Empty, cut off, incomplete, negative and wrongly typed records all read as no attempt, which
  // the first row of the table above treats as free to install automatically.
  for (const char* text : {"", "{", R"({"version":"0.3.0"})", R"({"version":"0.3.0","at":-1})",
                           R"({"version":1,"at":1})"}) {
    EXPECT_EQ(selfupdate::parse_attempt(text), std::nullopt) << text;
  }
}

// Counts the requests to end the process instead of ending the test binary.
class RecordingShell final : public Shell {
 public:
  std::expected<std::optional<std::string>, std::string> pick_folder(const std::string&) override {
    // Success with an empty optional: no error, but no folder either.
    return std::optional<std::string>{};
  }
  void focus_main_window() override {}
  void exit_soon() override { ++exits; }
  // Atomic, so that a request arriving from another thread is counted without a data race.
  std::atomic<int> exits{0};
};

// Binary mode keeps Windows from translating line ends, which would spoil the byte-for-byte
// comparison of installers.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the stand-in installer recorded, once it has; empty after `patience`.
std::string wait_for_record(const fs::path& record, std::chrono::milliseconds patience = 15s) {
  // The installer is a process of its own, so its record can only be polled for. The steady clock
  // keeps the wait at its length even if the system time is changed meanwhile.
  const auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until) {
    if (fs::exists(record)) return test::read_text(record);
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

// Directory iteration has no defined order, hence the sort. A folder that doesn't exist gives the
// same empty list as an empty one, so callers can ask without creating it.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the three commands in-process against one development server, which the suite shares and
// each test resets. The check stores its result in `app_.state.offered`, and the download and
// install steps act on that, so a test publishes, checks, and only then prepares or installs.
// Members are built in the order they are declared: `record_` needs `home_`, and `app_` takes
// references to `events_` and `shell_`, so those have to stay ahead of it.
class SelfUpdate : public ::testing::Test {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  static void SetUpTestSuite() { server_ = test::start_suite_server(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    // Without a server the test is skipped and the output says why. GoogleTest still runs TearDown
    // after such a skip, which is why that checks the pointer too.
    if (server_ == nullptr) GTEST_SKIP() << *test::DevServer::missing();
    server_->reset();
    env_.set("CORVANE_MEMBERS_BASE", server_->http_base());
    // The dev server signs with the development key these builds trust.
    env_.unset("CORVANE_PUBLISHER_KEY");
    env_.set(kRecordVariable, record_.string());
    start_logging(false);
    // Only the path is kept. Tests that plant files create the folder themselves.
    folder_ = *selfupdate::update_folder();
  }

  void TearDown() override {
    if (server_ != nullptr) server_->launcher_update(json::object());
    log::start({false, {}});
  }

  // Publishes `version` with `installer` as its installer, plus switches.
  static void publish(const std::string& version, const std::string& installer,
                      json switches = json::object()) {
    // `switches` is a copy, so the caller's object keeps its content. These three members replace
    // any of the same name in it.
    switches["version"] = version;
    switches["file"] = kInstallerName;
    // An installer can hold arbitrary bytes, which a JSON string can't carry as they are, hence
    // base64.
    switches["installer"] = crypto::base64_encode(installer);
    server_->launcher_update(switches);
  }

  // A program that can really run, for the tests that go as far as starting an installer. Those
  // that stop earlier publish plain bytes instead.
  static std::string stand_in_installer() { return read_bytes(CORVANE_TEST_INSTALLER); }

  std::string log_text() const { return test::read_text(home_.log_file()); }

  static inline std::unique_ptr<test::DevServer> server_;
  test::IsolatedHome home_;
  // Lies in this test's own home, so a record left by another test can't be mistaken for this
  // one's.
  fs::path record_ = fs::path(home_.home()) / "installer-arguments.txt";
  fs::path folder_;
  test::RecordingEvents events_;
  RecordingShell shell_;
  App app_{{}, events_, shell_};
  // Looks at the state each time it is called, so jobs and claims made after the fixture was built
  // count as well.
  std::function<bool()> busy_ = [this] { return game_work_under_way(app_.state); };
};

TEST_F(SelfUpdate, ANewerFeedIsOfferedAndAFailedCheckKeepsTheEarlierOffer) {
  EXPECT_EQ(selfupdate::launcher_update(app_.state.offered), nullptr) << "nothing published: a 404";

  // With no attempt on record, the offer comes out as automatic.
  publish("0.3.0", "installer");
  EXPECT_EQ(selfupdate::launcher_update(app_.state.offered).dump(),
            R"({"version":"0.3.0","automatic":true})");

  // 0.4.0 is above the standing offer, so a spoiled feed that got through would show up in the
  // answer as a new version.
  for (const char* spoiled : {"otherKey", "tampered"}) {
    publish("0.4.0", "installer", {{spoiled, true}});
    EXPECT_EQ(selfupdate::launcher_update(app_.state.offered).dump(),
              R"({"version":"0.3.0","automatic":true})")
        << spoiled;
  }
  EXPECT_NE(log_text().find("[corvane_lib::selfupdate][WARN] launcher update check skipped: "
                            "signature check failed: The signature was created with a different "
                            "key than the one provided\n"),
            std::string::npos);

  // A check that finds nothing newer withdraws the offer and its files.
  fs::create_directories(folder_);
  // Stands for a download made for the earlier offer. It has to disappear together with its folder
  // once that offer is withdrawn.
  test::write_text(folder_ / kInstallerName, "old");
  publish("0.2.1", "installer");
  EXPECT_EQ(selfupdate::launcher_update(app_.state.offered), nullptr);
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(SelfUpdate, AnAttemptOfTheOfferedVersionWithinADayOffersTheButtonOnly) {
  publish("0.3.0", "installer");
  // Read once and passed to the check, so the ages are exact to the second however slowly the test
  // runs: 86,399 is still within the day, 86,400 no longer is.
  const std::uint64_t now = seconds_since_epoch();
  fs::create_directories(folder_);
  for (const auto& [age, automatic] : {std::pair{86'399ull, false}, std::pair{86'400ull, true}}) {
    test::write_text(folder_ / "attempt.json", selfupdate::attempt_json({"0.3.0", now - age}));
    EXPECT_EQ(selfupdate::launcher_update(app_.state.offered, now)["automatic"], automatic) << age;
  }
  EXPECT_NE(log_text().find("[WARN] launcher update 0.3.0: the attempt of 0.3.0 didn't take; "
                            "offering the button only\n"),
            std::string::npos);
}

TEST_F(SelfUpdate, PrepareDownloadsOnceWithProgressAndThenReusesTheInstaller) {
  // 3,145,745 bytes: enough for several progress events, and not a round size, so the end of the
  // file gets tested as well.
  std::string installer(3 * 1024 * 1024 + 17, '\0');
  // The cast keeps the low eight bits, giving 0, 31, 62 and so on. Zeros, line ends and high bytes
  // all occur, so any handling as text would change the content.
  for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 31);
  publish("0.3.0", installer);
  ASSERT_NE(selfupdate::launcher_update(app_.state.offered), nullptr);
  // What an earlier run left: another installer, a partial download, a record.
  fs::create_directories(folder_);
  for (const char* name :
       {"corvane-setup-0.2.9.exe", "corvane-setup-0.3.0.exe.part", "attempt.json"}) {
    test::write_text(folder_ / name, "left over");
  }

  ASSERT_TRUE(selfupdate::prepare_launcher_update(app_.state.offered, events_));
  // The older installer, the partial download and the attempt record are all gone. Only the new
  // installer and the lock file remain.
  EXPECT_EQ(names_in(folder_), (std::vector<std::string>{kInstallerName, kLockName}));
  EXPECT_EQ(read_bytes(folder_ / kInstallerName), installer);
  EXPECT_EQ(server_->launcher_installer_requests(), 1u);
  const auto events = events_.take();
  ASSERT_GE(events.size(), 2u);
  // The whole percents from 0 to 100 are 101 values.
  EXPECT_LE(events.size(), 101u) << "at most once per whole percent";
  std::uint64_t done = 0;
  for (const auto& [name, payload] : events) {
    EXPECT_EQ(name, "launcher-update-progress");
    // Compared as text, which also pins the order of the members and rules out extra ones.
    EXPECT_EQ(payload.dump(), "{\"done\":" + payload["done"].dump() +
                                  ",\"total\":" + std::to_string(installer.size()) + "}");
    // `done` starts at zero and has to grow strictly, so an event that reports no progress, even
    // the very first one, fails here. The last event must then reach the full size.
    EXPECT_GT(payload["done"].get<std::uint64_t>(), done);
    done = payload["done"];
  }
  EXPECT_EQ(done, installer.size());
  const std::string log = log_text();
  EXPECT_NE(log.find("[INFO] launcher update 0.3.0: downloading for the next restart\n"),
            std::string::npos);
  EXPECT_NE(log.find("[INFO] launcher update 0.3.0: ready\n"), std::string::npos);

  // The same offer again: the file on disk already matches it, so there is neither a request nor a
  // progress event.
  ASSERT_TRUE(selfupdate::prepare_launcher_update(app_.state.offered, events_));
  EXPECT_EQ(server_->launcher_installer_requests(), 1u) << "the verified installer is reused";
  EXPECT_TRUE(events_.take().empty());
}

TEST_F(SelfUpdate, ADownloadThatDoesNotMatchOrIsRefusedLeavesNothingBehind) {
  struct Case {
    const char* name;
    json switches;
    bool no_length;  // streamed without a declared length: caught while reading
    std::string expected;
  };
  // A declared length can be held against the feed's size up front. Without one, the extra byte
  // shows only while reading. With the right size and wrong bytes, only the hash can tell. All
  // three give the same error, while a refused request passes on its HTTP status.
  const std::vector<Case> cases = {
      {"declared one byte too long", {{"oneByteTooLong", true}}, false, "error.selfUpdate.damaged"},
      {"streamed one byte too long", {{"oneByteTooLong", true}}, true, "error.selfUpdate.damaged"},
      {"the right size with wrong bytes",
       {{"wrongBytes", true}},
       false,
       "error.selfUpdate.damaged"},
      {"missing", {{"installerMissing", true}}, false, "error.selfUpdate.failed|HTTP 404"},
  };
  const std::string installer(200'000, 'i');
  for (const Case& c : cases) {
    // Starts the request count over, so the single request expected below belongs to this case
    // alone and shows that a failed download isn't retried.
    server_->reset();
    publish("0.3.0", installer, c.switches);
    if (c.no_length) {
      server_->misbehave(
          {{"path", std::string("/launcher/update/") + kInstallerName}, {"noLength", true}});
    }
    ASSERT_NE(selfupdate::launcher_update(app_.state.offered), nullptr) << c.name;
    auto prepared = selfupdate::prepare_launcher_update(app_.state.offered, events_);
    ASSERT_FALSE(prepared) << c.name;
    EXPECT_EQ(prepared.error(), c.expected) << c.name;
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{kLockName}) << c.name;
    EXPECT_EQ(server_->launcher_installer_requests(), 1u) << c.name;
  }
  EXPECT_NE(log_text().find("[WARN] launcher update 0.3.0: HTTP 404\n"), std::string::npos);
}

TEST_F(SelfUpdate, AnInstallerLyingInTheFolderWithWrongBytesIsFetchedAgainBeforeItStarts) {
  const std::string installer = stand_in_installer();
  publish("0.3.0", installer);
  ASSERT_NE(selfupdate::launcher_update(app_.state.offered), nullptr);
  std::string planted = installer;
  // Inverting the last byte leaves the size as it was, so a check of the size alone would accept
  // this file. Only the hash gives it away.
  planted.back() = static_cast<char>(~planted.back());
  fs::create_directories(folder_);
  test::write_text(folder_ / kInstallerName, planted);

  // No separate prepare comes first: the install step itself examines the file, fetches it again
  // and then starts it. The last argument is false for a request by the player and true for an
  // automatic install.
  ASSERT_TRUE(
      selfupdate::install_launcher_update(app_.state.offered, events_, shell_, busy_, false));
  EXPECT_EQ(wait_for_record(record_), "/P\n/UPDATE\n/R\n");
  EXPECT_EQ(server_->launcher_installer_requests(), 1u);
  EXPECT_EQ(read_bytes(folder_ / kInstallerName), installer);
}

// Two launchers of the same player want the installer at the same time: the
// second waits for the first one's download and starts only the verified file.
TEST_F(SelfUpdate, TwoDownloadsAtOnceStartOnlyTheVerifiedInstaller) {
  const std::string installer = stand_in_installer();
  publish("0.3.0", installer);
  // Half the installer per second stretches the download to about two seconds, long enough for the
  // second launcher to arrive in the middle of it.
  server_->misbehave({{"path", std::string("/launcher/update/") + kInstallerName},
                      {"slowBytesPerSecond", installer.size() / 2}});
  ASSERT_NE(selfupdate::launcher_update(app_.state.offered), nullptr);

  // Written by the thread below, so it may be read only after the join.
  std::expected<void, std::string> prepared;
  std::thread first(
      [&] { prepared = selfupdate::prepare_launcher_update(app_.state.offered, events_); });
  const auto until = std::chrono::steady_clock::now() + 10s;
  // Starts the second launcher only once the first one's request has reached the server. Otherwise
  // the two could change roles. The deadline keeps a request that never comes from hanging the
  // test.
  while (server_->launcher_installer_requests() == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  // A real second process, so the waiting has to work between processes and not just between
  // threads.
  auto second = test::run_corvane(
      {"call", "launcher_update", "install_launcher_update", R"({"automatic":false})"});
  first.join();

  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(wait_for_record(record_), "/P\n/UPDATE\n/R\n");
  EXPECT_EQ(server_->launcher_installer_requests(), 1u) << "the second one waited and reused it";
  EXPECT_EQ(names_in(folder_),
            (std::vector<std::string>{"attempt.json", kInstallerName, kLockName}));
  EXPECT_EQ(read_bytes(folder_ / kInstallerName), installer);
}

// On Linux the package is the installer: a newer version is only pointed to.
TEST_F(SelfUpdate, ThroughThePackageManagerNothingIsDownloadedOrStarted) {
  env_.set("CORVANE_SELF_UPDATE", "package");
  publish("0.3.0", stand_in_installer());
  // Not automatic, although no attempt is on record: the package setting alone decides that.
  EXPECT_EQ(selfupdate::launcher_update(app_.state.offered).dump(),
            R"({"version":"0.3.0","automatic":false})");
  const std::string refused =
      "error.selfUpdate.failed|updated through the system's package manager";
  EXPECT_EQ(selfupdate::prepare_launcher_update(app_.state.offered, events_).error(), refused);
  EXPECT_EQ(
      selfupdate::install_launcher_update(app_.state.offered, events_, shell_, busy_, true).error(),
      refused);
  EXPECT_EQ(selfupdate::install_launcher_update(app_.state.offered, events_, shell_, busy_, false)
                .error(),
            refused);
  env_.unset("CORVANE_SELF_UPDATE");

  EXPECT_EQ(server_->launcher_installer_requests(), 0u);
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{});
  EXPECT_EQ(shell_.exits, 0);
  // An absent record costs the whole patience, so this wait is cut from 15 seconds to half of one.
  EXPECT_EQ(wait_for_record(record_, 500ms), "");
  EXPECT_NE(log_text().find("[WARN] launcher update 0.3.0: this launcher is updated through the "
                            "system's package manager; nothing is downloaded or started\n"),
            std::string::npos);
}

// No check runs first, so `offered` is still empty. Both commands have to report that, as a key
// and a detail separated by a bar.
TEST_F(SelfUpdate, NothingOnOfferIsNothingToDownloadOrStart) {
  const std::string nothing = "error.selfUpdate.failed|no update on offer";
  EXPECT_EQ(selfupdate::prepare_launcher_update(app_.state.offered, events_).error(), nothing);
  EXPECT_EQ(selfupdate::install_launcher_update(app_.state.offered, events_, shell_, busy_, false)
                .error(),
            nothing);
  EXPECT_EQ(shell_.exits, 0);
}

TEST_F(SelfUpdate, AnInstallWaitsForTheJobsAndTheFoldersBeforeDownloading) {
  publish("0.3.0", "installer");
  ASSERT_NE(selfupdate::launcher_update(app_.state.offered), nullptr);
  {
    // An update under way blocks the automatic install. The job has to be ended again, or the
    // second block would be refused because of it and prove nothing about claims.
    auto job = begin_job(app_.state.jobs, "moonlit-harbor", home_.home(), JobKind::Update);
    ASSERT_TRUE(job);
    EXPECT_EQ(selfupdate::install_launcher_update(app_.state.offered, events_, shell_, busy_, true)
                  .error(),
              "error.selfUpdate.busy");
    end_job(app_.state.jobs, events_);
  }
  {
    // A claimed folder blocks the player's own request just the same. The named variable keeps the
    // claim alive during the call.
    auto claim = app_.state.guard.claim(home_.home(), activity::restoring);
    ASSERT_TRUE(claim);
    EXPECT_EQ(selfupdate::install_launcher_update(app_.state.offered, events_, shell_, busy_, false)
                  .error(),
              "error.selfUpdate.busy");
  }
  // No request at all: the busy check comes before the download and not just before the start.
  EXPECT_EQ(server_->launcher_installer_requests(), 0u);
  EXPECT_EQ(shell_.exits, 0);
}

TEST_F(SelfUpdate, AnAutomaticInstallIsNeverStartedWithoutItsRecord) {
  publish("0.3.0", stand_in_installer());
  ASSERT_NE(selfupdate::launcher_update(app_.state.offered), nullptr);
  // A folder in the record's place makes noting the attempt fail. An automatic install has to stop
  // there: with no record the next start would again count as free to install, so an installer
  // that doesn't take could be started at every launch.
  fs::create_directories(folder_ / "attempt.json");

  auto automatic =
      selfupdate::install_launcher_update(app_.state.offered, events_, shell_, busy_, true);
  ASSERT_FALSE(automatic);
  EXPECT_TRUE(automatic.error().starts_with("error.selfUpdate.start|")) << automatic.error();
  EXPECT_EQ(shell_.exits, 0);

  // The player's own request goes on without the record.
  ASSERT_TRUE(
      selfupdate::install_launcher_update(app_.state.offered, events_, shell_, busy_, false));
  EXPECT_EQ(wait_for_record(record_), "/P\n/UPDATE\n/R\n");
  EXPECT_EQ(shell_.exits, 1);
  // One request for two calls: the refused automatic install had already fetched the installer,
  // and the second call reused it.
  EXPECT_EQ(server_->launcher_installer_requests(), 1u);
  const std::string log = log_text();
  EXPECT_NE(log.find("[INFO] launcher update 0.3.0: installing by itself at start-up\n"),
            std::string::npos);
  EXPECT_NE(log.find("[WARN] launcher update 0.3.0: couldn't note the attempt ("),
            std::string::npos);
  EXPECT_NE(log.find("[INFO] launcher update 0.3.0: asked for in the title bar\n"),
            std::string::npos);
  EXPECT_TRUE(log.ends_with("[INFO] launcher update: the installer for 0.3.0 runs; closing\n"));
}

TEST_F(SelfUpdate, TheLauncherStartsTheInstallerAndEnds) {
  publish("0.3.0", stand_in_installer());
  // Both commands run in one process, so the offer stored by the first is there for the second.
  // Each prints its result on a line of its own, and `null` is that of the install.
  auto run = test::run_corvane(
      {"call", "launcher_update", "install_launcher_update", R"({"automatic":false})"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "{\"version\":\"0.3.0\",\"automatic\":true}\nnull\n");
  EXPECT_EQ(wait_for_record(record_), "/P\n/UPDATE\n/R\n");
  const auto attempt = selfupdate::read_attempt(folder_.string());
  ASSERT_TRUE(attempt);
  EXPECT_EQ(attempt->version, "0.3.0");
  // The subtraction is unsigned, so a time in the future would wrap to a huge number and fail as
  // well.
  EXPECT_LE(seconds_since_epoch() - attempt->at, 60u);
}

}  // namespace
}  // namespace corvane
