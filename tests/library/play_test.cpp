// Playing games against real processes: the stand-in game installed as a
// studio build, started by the launcher.
#include "library/play.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/events.h"
#include "guard/guard.h"
#include "library/transactions.h"
#include "log/log.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::run_corvane;

// Returns only lines that end in a line break: "a\nb" gives just "a". A message cut off without
// its line break would thus be missing from the count that callers check.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class Play : public ::testing::Test {
 protected:
  // A folder in the default library, so a game installed here may be played without any settings
  // being written.
  fs::path game_dir(const char* name) const {
    return fs::path(home_.home()) / "Games" / "Ashgrove" / name;
  }
  static std::string dir_args(const fs::path& dir) { return json({{"dir", dir.string()}}).dump(); }

  test::IsolatedHome home_;
};

TEST_F(Play, RunningGameIsListedAsRunningAndCannotStartTwice) {
  const auto dir = game_dir("Zeta");
  // Three seconds keep the game alive through the scan and the second play call, which both need
  // it running. The exit code 3 is unusual enough to be recognised in the log line.
  test::install_game(dir,
                     {.product = "PlayZeta", .variant = "Zeta", .run_ms = 3000, .exit_code = 3});
  const std::string scan_args = R"({"steamAppIds":[]})";

  // The call follows the game it started until it exits, so that both the
  // exit line and the event are written before the call ends.
  auto run = run_corvane(
      {"call", "play_game", dir_args(dir), "scan_installs", scan_args, "play_game", dir_args(dir)});
  // The failed third call decides the exit code, although the first two succeeded and printed
  // their answers.
  EXPECT_EQ(run.exit_code, 1);
  const auto out = lines_of(run.out);
  ASSERT_EQ(out.size(), 2u) << run.out;
  EXPECT_EQ(out[0], "null");
  EXPECT_EQ(json::parse(out[1])["games"][0]["running"], true);
  const auto err = lines_of(run.err);
  // The refusal comes first because it is printed while the game still runs; the two events follow
  // once it has exited.
  ASSERT_EQ(err.size(), 3u) << run.err;
  EXPECT_EQ(err[0], "error.play.running");
  EXPECT_EQ(json::parse(err[1])["event"], "time-played-changed");
  EXPECT_EQ(err[2], R"({"event":"game-exited","payload":null})");

  const std::string log = test::read_text(home_.log_file());
  EXPECT_NE(log.find("[corvane_lib::library][INFO] play Zeta 0.0.5.1b\n"), std::string::npos);
  EXPECT_NE(log.find("[corvane_lib::library][INFO] game Zeta exited (exit code 3) after 0 min\n"),
            std::string::npos);
  EXPECT_NE(log.find("found elsewhere: Zeta 0.0.5.1b [Launcher/Ok/running]\n"), std::string::npos);

  // A new process has to find out for itself that the game is gone; here it must report it as not
  // running.
  auto after = run_corvane({"call", "scan_installs", scan_args});
  ASSERT_EQ(after.exit_code, 0) << after.err;
  EXPECT_EQ(json::parse(after.out)["games"][0]["running"], false);
  EXPECT_EQ(after.err, "") << "no game was started by this call";
}

TEST_F(Play, RefusesWhatItMayNotStart) {
  const auto dir = game_dir("Eta");
  test::install_game(dir, {.product = "PlayEta", .variant = "Eta", .with_exe = false});
  fs::create_directories(game_dir("Empty"));
  const fs::path outside = fs::path(home_.home()) / "Outside";
  test::install_game(outside, {.product = "PlayOut", .variant = "Out"});

  // The game outside is complete and is refused only because its folder is neither in the library
  // nor added. A folder that doesn't exist gets the same key even under the library, while an
  // existing one without a game is told apart.
  const std::pair<fs::path, const char*> cases[] = {
      {dir, "error.play.exeMissing"},
      {game_dir("Empty"), "error.play.noMetadata"},
      {outside, "error.folder.unknownLocate"},
      {game_dir("Gone"), "error.folder.unknownLocate"},
  };
  for (const auto& [folder, key] : cases) {
    auto run = run_corvane({"call", "play_game", dir_args(folder)});
    EXPECT_EQ(run.err, std::string(key) + "\n") << folder;
  }
}

// Records events and what the log held at the moment each arrived.
class RecordingEvents final : public EventSink {
 public:
  explicit RecordingEvents(fs::path log) : log_(std::move(log)) {}
  void emit(std::string_view name, const Json&) override {
    std::lock_guard hold(lock_);
    names_.emplace_back(name);
    // Each event overwrites this, so after a run it holds the log as it was when the last event
    // arrived. That is what shows whether a line was written before the event.
    log_at_emit_ = test::read_text(log_);
  }
  std::vector<std::string> names() {
    // Returns a copy made under the lock, so the caller can go on reading it while further events
    // come in.
    std::lock_guard hold(lock_);
    return names_;
  }
  std::string log_at_emit() {
    std::lock_guard hold(lock_);
    return log_at_emit_;
  }

 private:
  fs::path log_;
  std::mutex lock_;
  std::vector<std::string> names_;
  std::string log_at_emit_;
};

// Counts what the library asks of the folder transactions, and keeps a backup.
class BackupKept final : public FolderTransactions {
 public:
  // Together with the next method this reports every folder as in order, so starting a game is
  // never held up by a recovery.
  bool needs_recovery(std::string_view) override { return false; }
  std::expected<void, std::string> ensure_recovered(Guard&, std::string_view) override {
    return {};
  }
  bool staged(std::string_view) override { return false; }
  // Claims an earlier version for every folder, so that there is a backup whose discarding can be
  // counted. Nothing is deleted.
  std::optional<std::string> previous_label(std::string_view) override { return "0.0.4b"; }
  void discard_after_start(Guard&, std::string_view) override { ++discards; }
  std::atomic<int> discards{0};
};

class PlayInProcess : public Play {
 protected:
  void SetUp() override {
    fs::create_directories(home_.log_file().parent_path());
    log::start({false, home_.log_file().string()});
    // The current transactions are remembered before they are replaced, since TearDown has to put
    // them back; transactions_ is destroyed with the fixture.
    previous_ = &folder_transactions();
    install_folder_transactions(transactions_);
  }
  void TearDown() override {
    // This comes first: a game that is still followed may use the guard, the transactions and the
    // log, which are replaced or destroyed after this point.
    wait_for_started_games();
    install_folder_transactions(*previous_);
    log::start({false, {}});
  }

  Guard guard_;
  BackupKept transactions_;
  FolderTransactions* previous_ = nullptr;
};

TEST_F(PlayInProcess, GameExitedArrivesOnceAfterTheExitLine) {
  const auto dir = game_dir("Theta");
  test::install_game(dir, {.product = "PlayTheta", .variant = "Theta", .run_ms = 200});
  RecordingEvents events(home_.log_file());
  ASSERT_TRUE(play_game(guard_, events, dir.string()));
  // Waits until the exit has been handled. The checks need both events, and the local event sink
  // must not be destroyed while it can still be called.
  wait_for_started_games();
  EXPECT_EQ(events.names(), (std::vector<std::string>{"time-played-changed", "game-exited"}));
  // The last event is "game-exited", so finding the line in the log as read at that moment proves
  // that it was written first.
  EXPECT_NE(events.log_at_emit().find("game Theta exited (exit code 0) after 0 min"),
            std::string::npos);
  EXPECT_EQ(transactions_.discards, 1) << "a clean exit proves the new version";
}

TEST_F(PlayInProcess, BusyOrRecordedFoldersRefuse) {
  const auto dir = game_dir("Iota");
  test::install_game(dir,
                     {.product = "PlayIota", .variant = "Iota", .run_ms = 100, .exit_code = 1});
  RecordingEvents events(home_.log_file());

  {
    // The claim lasts until the end of the block. Each block must end before the next claim on the
    // same folder can succeed.
    auto held = guard_.claim(dir.string(), activity::installing);
    ASSERT_TRUE(held);
    EXPECT_EQ(play_game(guard_, events, dir.string()).error(), "error.play.updating");
  }
  {
    auto held = guard_.claim(dir.string(), activity::recovering);
    ASSERT_TRUE(held);
    EXPECT_EQ(play_game(guard_, events, dir.string()).error(), "error.play.recovering");
  }
  {
    auto held = guard_.claim(dir.string(), activity::recovering);
    // The record outlives the claim that made it. The folder is free afterwards, yet the game is
    // refused with exactly the recorded text.
    held->record("error.play.recoveryNeeded|the journal is damaged");
  }
  EXPECT_EQ(play_game(guard_, events, dir.string()).error(),
            "error.play.recoveryNeeded|the journal is damaged");
  EXPECT_TRUE(events.names().empty()) << "nothing was started";
}

TEST_F(PlayInProcess, QuickFailureKeepsTheBackup) {
  const auto dir = game_dir("Kappa");
  // Differs from the clean run above in the exit code: that one returns 0 after 200 ms and
  // discards the backup once, this one returns 1 after 100 ms.
  test::install_game(dir,
                     {.product = "PlayKappa", .variant = "Kappa", .run_ms = 100, .exit_code = 1});
  RecordingEvents events(home_.log_file());
  ASSERT_TRUE(play_game(guard_, events, dir.string()));
  wait_for_started_games();
  // A failed game still sends both events, in the same order as a clean exit; only the fate of the
  // backup differs.
  EXPECT_EQ(events.names(), (std::vector<std::string>{"time-played-changed", "game-exited"}));
  EXPECT_EQ(transactions_.discards, 0);
  EXPECT_NE(test::read_text(home_.log_file()).find("game Kappa exited (exit code 1) after 0 min"),
            std::string::npos);
}

}  // namespace
}  // namespace corvane
