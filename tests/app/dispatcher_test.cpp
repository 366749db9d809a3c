/*
 * Drives commands through the dispatcher against an app with an isolated home, a headless shell
 * and recorded events. The fixture's helper sends a command, waits for its answer and reports
 * whether that answer came on the calling thread, which separates the cheap commands from those
 * run on the pool. Tests then look at the app's shared state, the events and the log file to see
 * what a command did. Some tests write that state directly, so no real install has to run.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "app/setup.h"
#include "log/log.h"
#include "support/isolated_home.h"
#include "support/recording_events.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Member order matters: destruction runs backwards, so the dispatcher goes before the app, events
// and home that its commands use, and the environment is restored last.
class DispatcherTest : public ::testing::Test {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  void SetUp() override { start_logging(false); }
  // Test teardown runs before the members are destroyed, so logging is restarted while home_ still
  // exists.
  void TearDown() override { log::start({false, {}}); }

  // Dispatches and waits; also tells whether the reply came on the calling
  // thread before dispatch returned.
  std::pair<Answer, bool> call(std::string_view name, Json args = Json::object()) {
    std::promise<Answer> promise;
    auto future = promise.get_future();
    std::thread::id replied_on;
    const bool known = dispatcher_.dispatch(name, std::move(args), [&](Answer answer) {
      // Written before set_value, so whoever sees the future ready also sees the thread id.
      replied_on = std::this_thread::get_id();
      promise.set_value(std::move(answer));
    });
    EXPECT_TRUE(known) << name;
    // Ready alone is not enough, since a fast pool thread may answer before this check; the thread
    // id settles it. The && also keeps replied_on from being read before the reply has written it.
    const bool on_caller = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                           replied_on == std::this_thread::get_id();
    // The name must be a known one: if no reply is ever made, get() waits forever.
    return {future.get(), on_caller};
  }

  test::IsolatedHome home_;
  test::RecordingEvents events_;
  HeadlessShell shell_;
  App app_{{}, events_, shell_};
  Dispatcher dispatcher_{app_, 2};
};

TEST_F(DispatcherTest, TableHoldsTheWholeSurfaceWithSixCheapCommands) {
  const auto table = command_table();
  EXPECT_EQ(table.size(), 42u);
  std::set<std::string_view> names, cheap;
  for (const auto& command : table) {
    names.insert(command.name);
    if (command.run_on == RunOn::Dispatcher) cheap.insert(command.name);
  }
  // A set drops duplicates, so 42 names from 42 rows means that no name repeats.
  EXPECT_EQ(names.size(), 42u) << "names are unique";
  EXPECT_EQ(cheap, (std::set<std::string_view>{"ui_log", "take_pending_game", "current_job",
                                               "pause_job", "cancel_job", "cancel_sign_in"}));
}

TEST_F(DispatcherTest, UnknownNamesAreRefusedByExactMatch) {
  // The second and third differ from a real command only by a capital and a trailing space.
  // Refusal is told by the return value alone, so the reply must not be called.
  for (const char* name : {"nope", "Get_settings", "get_settings ", ""}) {
    EXPECT_FALSE(dispatcher_.dispatch(name, Json::object(), [](Answer) { FAIL(); })) << name;
  }
}

TEST_F(DispatcherTest, CheapCommandsAnswerBeforeDispatchReturns) {
  for (const char* name : {"take_pending_game", "current_job", "cancel_job", "cancel_sign_in"}) {
    auto [answer, immediate] = call(name);
    EXPECT_TRUE(immediate) << name;
    ASSERT_TRUE(answer) << name;
    EXPECT_TRUE(answer->is_null()) << name;
  }
  auto [logged, immediate] = call("ui_log", {{"message", "hello"}});
  EXPECT_TRUE(immediate);
  // The flag was raised in the loop above and stays up after the command has answered.
  EXPECT_TRUE(app_.state.auth.cancel.load()) << "cancel_sign_in raised the flag";
}

TEST_F(DispatcherTest, OtherCommandsRunOnThePool) {
  auto [answer, immediate] = call("get_settings");
  EXPECT_FALSE(immediate);
  ASSERT_TRUE(answer);
  // The first key shows that members keep the order they were written in; sorted by name,
  // downloadLimit would come before libraryDir.
  EXPECT_EQ(answer->begin().key(), "libraryDir");
}

TEST_F(DispatcherTest, ArgumentErrorsAnswerPlainText) {
  // The calls cover a missing key, a string and a number where a boolean belongs, an array in
  // place of the object, and a negative list element.
  const std::pair<const char*, Json> calls[] = {
      {"set_download_limit", Json::object()},
      {"set_show_adult", {{"value", "yes"}}},
      {"ui_log", Json::array()},
      {"pause_job", {{"paused", 1}}},
      {"scan_installs", {{"steamAppIds", Json::array({1, -1})}}},
      {"install_launcher_update", Json::object()},
  };
  for (const auto& [name, args] : calls) {
    auto [answer, immediate] = call(name, args);
    ASSERT_FALSE(answer) << name;
    EXPECT_FALSE(answer.error().starts_with("error.")) << answer.error();
    EXPECT_FALSE(answer.error().empty());
  }
}

TEST_F(DispatcherTest, PendingGameIsTakenOnce) {
  app_.state.pending_game.game = "moonlit-harbor";
  // Reading empties the slot, so the second call finds null.
  EXPECT_EQ(*call("take_pending_game").first, Json("moonlit-harbor"));
  EXPECT_TRUE(call("take_pending_game").first->is_null());
}

TEST_F(DispatcherTest, PauseAndCancelActOnTheRunningJob) {
  // The record is put in place by hand and no worker runs it. The test keeps its own shared
  // pointer, so the flags can be read after the commands.
  auto job = std::make_shared<JobRecord>();
  job->game = "moonlit-harbor";
  job->dir = "C:\\Games\\Moonlit";
  job->kind = JobKind::Update;
  job->phase = JobPhase::Downloading;
  job->total = 100;
  app_.state.jobs.current_job = job;

  call("pause_job", {{"paused", true}});
  EXPECT_TRUE(job->paused.load());
  const auto events = events_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "job-progress");
  EXPECT_EQ(events[0].second.dump(),
            R"({"game":"moonlit-harbor","kind":"update","dir":"C:\\Games\\Moonlit",)"
            R"("phase":"downloading","done":0,"total":100,"paused":true,"received":0})");
  // A page that asks for the job gets the same JSON as one that listened to the event, the paused
  // flag included.
  EXPECT_EQ(*call("current_job").first, events[0].second);

  call("cancel_job");
  EXPECT_TRUE(job->cancelled.load());
  const std::string log = test::read_text(home_.log_file());
  EXPECT_NE(log.find("[corvane_lib::install][INFO] job: paused\n"), std::string::npos);
  EXPECT_NE(log.find("[corvane_lib::install][INFO] job: cancelled\n"), std::string::npos);
}

TEST_F(DispatcherTest, SetUpTakesTheThrottleFromTheSettings) {
  struct Case {
    std::optional<std::string> file;
    std::uint64_t throttle;
  } cases[] = {
      {std::nullopt, 0},
      {R"({"downloadLimit": 300000})", 300000},
      {R"({"downloadLimit": "fast"})", 0},
  };
  for (const auto& c : cases) {
    // Removes what the previous case left behind, so each starts from its own file or from none.
    fs::remove_all(home_.settings_file().parent_path());
    if (c.file) test::write_text(home_.settings_file(), *c.file);
    App app{{}, events_, shell_};
    // A value that no case expects: finding 0 afterwards shows that set-up stored it, not that the
    // field was left alone.
    app.state.throttle.bytes_per_second.store(12345);
    ASSERT_TRUE(run_setup(app, StartLinks{}));
    EXPECT_EQ(app.state.throttle.bytes_per_second.load(), c.throttle) << c.file.value_or("none");
    // Only the valid file is still there: the first case never had one, and the "fast" one was
    // moved away.
    EXPECT_EQ(fs::exists(home_.settings_file()), c.file && c.throttle != 0)
        << "set-up writes no settings file; a damaged one is moved aside";
  }
}

TEST_F(DispatcherTest, AReplyThatThrowsCostsOnlyThatAnswer) {
  // One command of each sort: get_settings replies from the pool and current_job on the calling
  // thread, so the exception has to be caught on both paths.
  for (const char* name : {"get_settings", "current_job"}) {
    ASSERT_TRUE(dispatcher_.dispatch(name, Json::object(), [](Answer) {
      throw std::runtime_error("the page went away");
    }));
    const std::string logged =
        "the answer to " + std::string(name) + " could not be delivered: the page went away";
    bool found = false;
    // The pool may log after dispatch has returned, so this polls for up to 500 times 20 ms, about
    // ten seconds.
    for (int i = 0; i < 500 && !found; ++i) {
      found = test::read_text(home_.log_file()).find(logged) != std::string::npos;
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(found) << logged;
    EXPECT_TRUE(call(name).first) << "the launcher still answers after " << name;
  }
}

TEST_F(DispatcherTest, ALongCommandNeverKeepsGetSettingsWaiting) {
  const auto opened = fs::path(home_.home()) / "opened.txt";
  env_.set("CORVANE_OPEN_WITH", test::recording_opener(home_.home(), opened).string());
  // Cancelled however the test ends, so that the dispatcher's threads can be joined.
  struct CancelAtEnd {
    AuthState& auth;
    ~CancelAtEnd() { auth.cancel.store(true); }
  };
  Dispatcher one_worker(app_, 1);
  // Declared after the dispatcher and so destroyed before it: the flag is up by the time the
  // dispatcher's destructor joins its threads. The other way round, a failed ASSERT would leave
  // the join waiting for the sign-in.
  const CancelAtEnd cancel_at_end{app_.state.auth};

  // The sign-in waits for a browser that never comes back.
  std::promise<void> signed_in;
  ASSERT_TRUE(one_worker.dispatch("sign_in", {{"pages", {{"done", "ok"}, {"cancelled", "no"}}}},
                                  [&](Answer) { signed_in.set_value(); }));
  // The opener stands in for the browser and leaves this file, the sign that sign_in has got as
  // far as waiting.
  for (int i = 0; i < 500 && !fs::exists(opened); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(opened)) << "the sign-in is waiting for the browser";

  std::promise<Answer> settings;
  // The only worker is held by the sign-in, so an answer within five seconds means that
  // get_settings did not queue behind it.
  ASSERT_TRUE(one_worker.dispatch("get_settings", Json::object(),
                                  [&](Answer answer) { settings.set_value(std::move(answer)); }));
  auto answered = settings.get_future();
  EXPECT_EQ(answered.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  app_.state.auth.cancel.store(true);
  EXPECT_EQ(signed_in.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  env_.unset("CORVANE_OPEN_WITH");
}

}  // namespace
}  // namespace corvane
