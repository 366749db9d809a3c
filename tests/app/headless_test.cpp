// The launcher driven as scripts and support drive it: the real executable,
// a fresh profile, JSON on standard output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/path.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::run_corvane;

// Each test gets a new home_, and the started program keeps its settings and log there, so both
// can be read once it has exited.
class Headless : public ::testing::Test {
 protected:
  test::IsolatedHome home_;
};

TEST_F(Headless, GetSettingsOnAFreshProfileAnswersDefaultsAndWritesNothing) {
  auto run = run_corvane({"call", "get_settings"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json::parse(run.out),
            json({{"libraryDir",
                   platform::join_path(platform::join_path(home_.home(), "Games"), "Ashgrove")},
                  {"locatedDirs", json::array()},
                  {"showAdult", false},
                  {"downloadLimit", 0}}));
  // The first newline is also the last character, so the output is a single line that ends
  // properly.
  EXPECT_EQ(run.out.find("\n"), run.out.size() - 1) << "one compact line";
  // The defaults are worked out for the answer and not stored by reading them.
  EXPECT_FALSE(fs::exists(home_.settings_file()));
  EXPECT_NE(test::read_text(home_.log_file()).find("[corvane_lib][INFO] Corvane 0.2.1 starting ("),
            std::string::npos);
}

TEST_F(Headless, DownloadLimitRoundTrip) {
  // One below the smallest limit accepted; 250000 passes further down, and 0 passes as no limit at
  // all.
  auto refused = run_corvane({"call", "set_download_limit", R"({"value":249999})"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "error.generic\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(fs::exists(home_.settings_file()));

  // JSON belongs to the command before it, and several commands can share one call. Each answers
  // with its own line, so the settings are what follows the first newline.
  auto stored = run_corvane({"call", "set_download_limit", R"({"value":250000})", "get_settings"});
  ASSERT_EQ(stored.exit_code, 0) << stored.err;
  EXPECT_EQ(json::parse(test::read_text(home_.settings_file()))["downloadLimit"], 250000);
  // Checks the end of the log, so this must be its last line; 250000 bytes are written as 250
  // kB/s.
  EXPECT_TRUE(test::read_text(home_.log_file()).ends_with("download speed limit: 250 kB/s\n"));
  const auto second_line = stored.out.substr(stored.out.find('\n') + 1);
  EXPECT_EQ(json::parse(second_line)["downloadLimit"], 250000);

  ASSERT_EQ(run_corvane({"call", "set_download_limit", R"({"value":0})"}).exit_code, 0);
  EXPECT_TRUE(test::read_text(home_.log_file()).ends_with("download speed limit: none\n"));
}

TEST_F(Headless, BrokenSettingsAreKeptAsideAndDefaultsAnswered) {
  test::write_text(home_.settings_file(), "{");
  auto run = run_corvane({"call", "get_settings"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["showAdult"], false);
  // Counts the copies as well as reading them: one start must leave exactly one, with the damaged
  // content unchanged.
  int broken = 0;
  for (const auto& entry : fs::directory_iterator(home_.settings_file().parent_path())) {
    if (entry.path().filename().string().starts_with("settings.broken-")) {
      ++broken;
      EXPECT_EQ(test::read_text(entry.path()), "{");
    }
  }
  EXPECT_EQ(broken, 1);
}

TEST_F(Headless, FailuresEndTheCallWithExitOne) {
  struct Case {
    std::vector<std::string> args;
    const char* err_starts;
  };
  // The cases cover missing, unparsable, repeated and surplus arguments, an unknown command and no
  // command. The last must stay last, because cases.back() is run again below: its first
  // get_settings answers, sign_in is refused for want of `done`, and the second get_settings never
  // runs.
  const std::vector<Case> cases = {
      {{"call", "set_download_limit"}, "invalid args `value`"},
      {{"call", "no_such_command"}, "command no_such_command not found"},
      {{"call", "set_show_adult", "{not json"}, "invalid args for command `set_show_adult`"},
      {{"call", "set_show_adult", R"({"value":false,"value":true})"},
       "invalid args for command `set_show_adult`: repeated member \"value\""},
      {{"call", "set_show_adult", R"({"value":false})", R"({"value":true})"},
       "invalid args for command `set_show_adult`: a second set of JSON arguments"},
      {{"call"}, "usage: corvane call"},
      {{"call", "get_settings", "sign_in", R"({"pages":{}})", "get_settings"},
       "invalid args `done` for command `sign_in`"},
  };
  for (const auto& c : cases) {
    auto run = run_corvane(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.err_starts;
    EXPECT_TRUE(run.err.starts_with(c.err_starts)) << run.err;
    // Argument errors are plain text, unlike a well-formed value that the command itself refuses,
    // which gives an error key such as error.generic.
    EXPECT_FALSE(run.err.starts_with("error.")) << run.err;
  }
  // All cases share one home, so a single look after the loop covers each of them.
  EXPECT_FALSE(fs::exists(home_.settings_file())) << "a refused call changes nothing";
  auto partial = run_corvane(cases.back().args);
  // Each answer is one line, so one newline means one answer.
  EXPECT_EQ(std::count(partial.out.begin(), partial.out.end(), '\n'), 1)
      << "commands before the failure answered; none after it ran";
}

TEST_F(Headless, SignOutOnUninstallOnlyAsTheExactFirstArgument) {
  auto run = run_corvane({"--sign-out-on-uninstall"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(home_.log_file())) << "no logging is set up for it";

  test::unset_variable("DISPLAY");
  test::unset_variable("WAYLAND_DISPLAY");
  // Windows tells the player in a message box, which nobody here closes.
  test::ScopedEnvironment env;
  env.set("CORVANE_NO_DIALOGS", "1");
  // The first differs only in a capital letter, the second has the exact flag but behind a link.
  // Neither may sign out, so both go on as ordinary starts and fail for want of a window.
  for (auto args : {std::vector<std::string>{"--Sign-out-on-uninstall"},
                    std::vector<std::string>{"ashgrove://game/x", "--sign-out-on-uninstall"}}) {
    auto other = run_corvane(args);
    // Started as a normal launcher, which cannot show its window here: the
    // test has no display (and under Wine no WebView2 runtime).
    EXPECT_NE(other.exit_code, 0);
    EXPECT_NE(other.err.find("the launcher failed to start"), std::string::npos) << other.err;
  }
}

}  // namespace
}  // namespace corvane
