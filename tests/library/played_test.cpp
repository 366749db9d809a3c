// Time played against real processes: the stand-in game installed as a
// studio build, started through the launcher, its time in "played.json".
#include "library/played.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/clock.h"
#include "guard/guard.h"
#include "library/play.h"
#include "library/play_session.h"
#include "log/log.h"
#include "support/isolated_home.h"
#include "support/recording_events.h"
#include "support/run_program.h"
#include "support/test_game.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::run_corvane;
using WallClock = std::chrono::steady_clock;

// The cast truncates, so a stretch of 1200.9 ms comes out as 1200.
std::int64_t ms_between(WallClock::time_point from, WallClock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The answer of `time_played`, by variant.
std::map<std::string, json> times_by_variant(const json& answer) {
  // A variant that came twice would keep its last entry, so the size of this map counts distinct
  // variants.
  std::map<std::string, json> out;
  for (const auto& entry : answer) out[entry["variant"]] = entry;
  return out;
}

// Keeps the games and the time file under one isolated home. Three of the tests run the launcher
// as a separate process and judge it by its output and the files it leaves; the last one calls the
// library in the test's own process.
class TimePlayed : public ::testing::Test {
 protected:
  fs::path game_dir(const std::string& name) const {
    return fs::path(home_.home()) / "Games" / "Ashgrove" / name;
  }
  fs::path played_file() const { return home_.settings_file().parent_path() / "played.json"; }
  // Building the argument through json escapes backslashes and quotes in the path, which plain
  // joining would pass on broken.
  static std::string dir_args(const fs::path& dir) { return json({{"dir", dir.string()}}).dump(); }

  std::map<std::string, json> ask_time_played() {
    auto run = run_corvane({"call", "time_played"});
    // ASSERT_EQ needs a function that returns void, so this is an EXPECT; the launcher's error
    // text is printed before a parse of bad output can throw.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return times_by_variant(json::parse(run.out));
  }

  test::IsolatedHome home_;
};

TEST_F(TimePlayed, StandInGameAddsTheWhileItRan) {
  constexpr int kRunMs = 1200;
  const auto dir = game_dir("Lambda");
  test::install_game(dir, {.product = "PlayedLambda", .variant = "Lambda", .run_ms = kRunMs});

  // Taken before the launch, this is the lower bound for lastPlayed. It counts whole seconds, so a
  // session within one second may equal it.
  const auto before_seconds = seconds_since_epoch();
  const auto before = WallClock::now();
  // The call follows the game it started until it exits.
  auto run = run_corvane({"call", "play_game", dir_args(dir)});
  // The wall time spans the whole launcher process, its start-up included, so it is an upper bound
  // for playedMs. The lower bound is the 1200 ms the game was told to run.
  const auto wall_ms = ms_between(before, WallClock::now());
  ASSERT_EQ(run.exit_code, 0) << run.err;

  auto times = ask_time_played();
  ASSERT_EQ(times.size(), 1u);
  const json& lambda = times["Lambda"];
  EXPECT_GE(lambda["playedMs"].get<std::int64_t>(), kRunMs);
  EXPECT_LE(lambda["playedMs"].get<std::int64_t>(), wall_ms);
  EXPECT_GE(lambda["lastPlayed"].get<std::uint64_t>(), before_seconds);
  EXPECT_LE(lambda["lastPlayed"].get<std::uint64_t>(), seconds_since_epoch());

  // The page hears of the new figures before it hears that the game exited.
  const json changed = {{"event", "time-played-changed"}, {"payload", json::array({lambda})}};
  // The first line of the error output must be the time event and the rest exactly the exit event.
  // Any further output there, before, between or after, fails the test.
  const auto line_end = run.err.find('\n');
  ASSERT_NE(line_end, std::string::npos) << run.err;
  EXPECT_EQ(json::parse(run.err.substr(0, line_end)), changed);
  EXPECT_EQ(run.err.substr(line_end + 1), R"({"event":"game-exited","payload":null})"
                                          "\n");
}

TEST_F(TimePlayed, DamagedFileDoesNotStopAGame) {
  struct Case {
    const char* name;
    const char* content;  // null: a folder stands where the file should be
    // True where the file as a whole can't be used: its bytes must then turn up in one
    // "played.broken-" file. With one damaged entry the file stays in use, and a folder is not
    // moved.
    bool set_aside;
    const char* log_line;
  };
  const Case cases[] = {
      {"not JSON", "{", true, "time played file was unreadable ("},
      {"not an object", "[1, 2]", true, "time played file was unreadable ("},
      {"one entry damaged",
       R"({"games": {"Mu": {"playedMs": "lots"}, "Nu": {"playedMs": 5000, "lastPlayed": 7}}})",
       false, "time played of Mu was unreadable; it starts over"},
      {"a folder in its place", nullptr, false, "time played of Mu not recorded: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh home for each case keeps the files and log lines of one case from satisfying the
    // checks of the next.
    test::IsolatedHome home;
    const fs::path data = home.settings_file().parent_path();
    const auto dir = fs::path(home.home()) / "Games" / "Ashgrove" / "Mu";
    test::install_game(dir, {.product = "PlayedMu", .variant = "Mu", .run_ms = 100});
    if (c.content != nullptr) {
      test::write_text(data / "played.json", c.content);
    } else {
      fs::create_directories(data / "played.json");
    }

    auto run = run_corvane({"call", "play_game", dir_args(dir)});
    // These results are the same for all four cases: trouble with the time file reaches the log
    // but changes neither the exit code nor the answer to the call.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "null\n");
    EXPECT_NE(run.err.find(R"({"event":"game-exited","payload":null})"), std::string::npos);
    EXPECT_NE(test::read_text(home.log_file()).find(c.log_line), std::string::npos);

    int broken = 0;
    for (const auto& entry : fs::directory_iterator(data)) {
      if (!entry.path().filename().string().starts_with("played.broken-")) continue;
      ++broken;
      EXPECT_EQ(test::read_text(entry.path()), c.content) << "kept as it was";
    }
    EXPECT_EQ(broken, c.set_aside ? 1 : 0);
    if (c.content == nullptr) {
      EXPECT_TRUE(fs::is_directory(data / "played.json")) << "what stands there is left alone";
      continue;
    }
    const auto times = parse_played(test::read_text(data / "played.json"));
    ASSERT_TRUE(times) << times.error();
    // The run of 100 ms is the floor. The minute allowed above it leaves room for a slow machine
    // while still catching a nonsense figure.
    EXPECT_GE(times->times.at("Mu").played_ms, 100u) << "Mu starts over with this session";
    EXPECT_LT(times->times.at("Mu").played_ms, 60'000u);
    // The folder case has left the loop by now, so this is the case with one damaged entry: Mu is
    // counted anew and Nu keeps its 5000 ms and its last time of 7.
    if (!c.set_aside) {
      EXPECT_EQ(times->times.at("Nu"), (PlayedTime{5000, 7})) << "what could be read stays";
    }
  }
}

TEST_F(TimePlayed, TwoLaunchersDoNotLoseEachOthersSessions) {
  const char* names[] = {"Xi", "Omicron", "Pi", "Rho"};
  for (const char* name : names) {
    test::install_game(game_dir(name),
                       {.product = std::string("Played") + name, .variant = name, .run_ms = 300});
  }
  // Each launcher plays two games that end together, so four sessions reach
  // the file at about the same moment from two processes.
  auto launcher = [&](const char* a, const char* b) {
    // The lambda outlives the call that made it, so the two names are copied in. The async policy
    // gives each launcher a thread at once; a deferred one would run inside get(), and the two
    // processes would not overlap.
    return std::async(std::launch::async, [=, this] {
      return run_corvane(
          {"call", "play_game", dir_args(game_dir(a)), "play_game", dir_args(game_dir(b))});
    });
  };
  auto first = launcher(names[0], names[1]);
  auto second = launcher(names[2], names[3]);
  for (auto* run : {&first, &second}) {
    const auto done = run->get();
    EXPECT_EQ(done.exit_code, 0) << done.err;
  }

  auto times = ask_time_played();
  // A launcher that wrote back an old copy of the file would drop the other's entries, which shows
  // here as fewer than four.
  ASSERT_EQ(times.size(), 4u);
  for (const char* name : names)
    EXPECT_GE(times[name]["playedMs"].get<std::int64_t>(), 300) << name;
}

TEST_F(TimePlayed, LauncherEndRecordsRunningGamesWithoutCountingThemTwice) {
  fs::create_directories(home_.log_file().parent_path());
  log::start({false, home_.log_file().string()});
  const auto dir = game_dir("Sigma");
  // Runs until the test stops it.
  test::install_game(dir, {.product = "PlayedSigma", .variant = "Sigma", .run_ms = 600'000});
  test::RecordingEvents events;
  Guard guard;
  ASSERT_TRUE(play_game(guard, events, dir.string()));

  // The game is still running (it waits for the stop file): whatever the
  // machine's speed, it has run at least this long when the launcher ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Taken before the recording, so the stretch measured from here covers whatever is played after
  // it.
  const auto launcher_end = WallClock::now();
  record_running_sessions();
  const auto so_far = read_played().at("Sigma").played_ms;
  EXPECT_GE(so_far, 500u);

  // The game has ten minutes to run, so it is told to stop before the wait; the total is read
  // after the wait, when its end has been recorded.
  test::stop_games(dir);
  wait_for_started_games();
  const auto after_end_ms = ms_between(launcher_end, WallClock::now());
  const auto total = read_played().at("Sigma").played_ms;
  EXPECT_GE(total, so_far);
  // Counting twice would add the first stretch again. With 510 ms recorded and 40 ms played
  // afterwards, the difference would be about 550 ms instead of at most 40.
  EXPECT_LE(static_cast<std::int64_t>(total - so_far), after_end_ms)
      << "only the stretch after the launcher's end is added when the game ends";
  // An empty path takes the log off the file in home_ before the fixture is destroyed.
  log::start({false, {}});
}

}  // namespace
}  // namespace corvane
