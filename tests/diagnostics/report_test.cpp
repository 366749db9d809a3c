/*
 * Checks the text of the diagnostics report: its fixed layout, which games, problems and log lines
 * it shows, and that the profile folder appears only as %USERPROFILE%. Tests lay out games,
 * settings and logs in an isolated home, then build the report in this process or through the real
 * program. The small case helpers exist to write and search for the profile path in different
 * spellings.
 */
#include "diagnostics/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/text.h"
#include "guard/guard.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

#ifdef _WIN32
constexpr const char* kSystem = "windows";
#else
constexpr const char* kSystem = "linux";
#endif

std::string lower(std::string text) {
  // The character is taken as unsigned char because std::tolower is undefined for negative values,
  // which plain char can give for non-ASCII bytes.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string backslashed(std::string text) {
  std::ranges::replace(text, '/', '\\');
  return text;
}

TEST(Report, FreshProfileHasPlaceholders) {
  test::IsolatedHome home;
  Guard guard;
  const std::string report = diagnostics_report(guard, {});
  // The whole text is compared, so a change in wording, order or spacing of an empty report fails
  // here.
  EXPECT_EQ(report, std::string("Corvane 0.2.1 (") + kSystem + " x86_64)\n" +
                        test::native("Library folder: %USERPROFILE%/Games/Ashgrove") +
                        " (default)\n"
                        "Added folders: 0\n"
                        "Games found:\n"
                        "  none\n"
                        "Recent log:\n"
                        "(no log yet)\n"
                        "\n"
                        "Game log: (no game log)\n");
}

TEST(Report, LastLinesAndUtf8) {
  // A final newline does not start another line, and the carriage return of a kept line goes too.
  // The next case shows that an empty first line counts and that asking for more lines than exist
  // is fine.
  EXPECT_EQ(last_lines("a\r\nb\nc\n", 2), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(last_lines("\nb", 5), (std::vector<std::string>{"", "b"}));
  EXPECT_TRUE(last_lines("", 5).empty());
  // Valid é is kept, and an invalid byte becomes one U+FFFD each: one for FF, two for the cut-off
  // sequence E2 82, three for ED A0 80, which encodes a surrogate.
  EXPECT_EQ(
      utf8_lossy("ok \xC3\xA9 \xFF \xE2\x82 \xED\xA0\x80"),
      "ok \xC3\xA9 \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Report, NoLineRevealsTheProfileFolder) {
  test::IsolatedHome home;
  const fs::path profile = home.home();
  const fs::path library = profile / "Games" / "Ashgrove";
  test::install_game(library / "Nu", {.product = "DiagNu", .variant = "Nu"});
  test::install_game(library / "Xi", {.product = "DiagXi", .variant = "Xi"});
  // "Gone" is never created, so it counts as one added folder and also as the one problem in the
  // report.
  test::write_text(home.settings_file(),
                   json({{"locatedDirs", {(profile / "Gone").string()}}}).dump());
  const fs::path saves = home.save_root();
  // An old log of one game and a big, recent one of the other, naming the
  // profile in every form a game might write it.
  test::write_text(saves / "DiagNu" / "Player.log", "old\n");
  // The report shows the most recently changed game log, so this one is aged to make DiagXi the
  // clear choice.
  fs::last_write_time(saves / "DiagNu" / "Player.log",
                      fs::file_time_type::clock::now() - std::chrono::hours(2));
  std::string big;
  // The filler makes a log of several megabytes, so the report has to find the last lines in a big
  // file.
  for (int i = 0; i < 200000; ++i) big += "filler line " + std::to_string(i) + "\n";
  for (int i = 0; i < 45; ++i) {
    // Upper case, backslashes and the plain form stand in one line, so masking must handle all
    // three side by side, and the CRLF ending must be cut as well.
    big += "line " + std::to_string(i) + " " + upper(profile.string()) + " " +
           backslashed(profile.string()) + "\\x " + profile.string() + "/y\r\n";
  }
  test::write_text(saves / "DiagXi" / "Player.log", big);

  auto run = test::run_corvane({"call", "diagnostics", R"({"steamAppIds":[]})"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string report = json::parse(run.out).get<std::string>();

  // This run's settings add one folder, against none in the fresh profile.
  EXPECT_NE(report.find("Added folders: 1\nGames found:\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n  Nu 0.0.5.1b (stable, full) [Launcher, Ok] " +
                        test::native("%USERPROFILE%/Games/Ashgrove/Nu") + "\n"),
            std::string::npos)
      << report;
  EXPECT_NE(
      report.find("\nProblem: Missing " + test::native("%USERPROFILE%/Gone") + "\nRecent log:\n"),
      std::string::npos);
  // Of 45 lines, numbered 0 to 44, the last 40 start at 45 - 40 = 5.
  EXPECT_NE(report.find("\n\nGame log: DiagXi, Player.log, changed 0 min ago:\nline 5 "),
            std::string::npos);
  EXPECT_EQ(report.find("line 4 "), std::string::npos) << "only the last 40 lines";
  EXPECT_TRUE(report.ends_with("%USERPROFILE%\\x %USERPROFILE%/y\n"));
  EXPECT_NE(report.find("[corvane_lib::library][INFO] library scan: 2 game(s), 1 problem(s)"),
            std::string::npos);

  // Needle and lines are both lower-cased, so a leak in any letter case is found; the second
  // needle covers backslashes.
  const std::string needle = lower(profile.string());
  const std::string back_needle = backslashed(needle);
  size_t start = 0;
  while (start < report.size()) {
    // The last line may lack a newline; find then gives npos, and the minimum turns it into the
    // end of the report. Going line by line means a failure prints just the line that leaks.
    const size_t end = std::min(report.find('\n', start), report.size());
    const std::string line = lower(report.substr(start, end - start));
    EXPECT_EQ(line.find(needle), std::string::npos) << line;
    EXPECT_EQ(line.find(back_needle), std::string::npos) << line;
    start = end + 1;
  }
}

// A tail that starts mid-file starts mid-line: that first piece (here the end
// of a path, part of a user name) is no longer a path masking would know.
TEST(Report, GameLogTailBeginsAtItsFirstWholeLine) {
  test::IsolatedHome home;
  test::install_game(fs::path(home.home()) / "Games" / "Ashgrove" / "Pi",
                     {.product = "DiagPi", .variant = "Pi"});
  const std::string cut_line = "opened " + home.home() + "/secret.txt";
  // "/secret.txt" has 11 characters, so these 14 also hold the last three of the home folder's
  // path.
  const std::string fragment = cut_line.substr(cut_line.size() - 14);
  // The filler is sized so that the last 65536 bytes of the log begin inside the path that ends
  // cut_line.
  const std::string filler(65536 - fragment.size() - 1 - 10, 'f');
  test::write_text(home.save_root() / "DiagPi" / "Player.log",
                   "first\n" + cut_line + "\n" + filler + "\nlast line\n");

  Guard guard;
  const std::string report = diagnostics_report(guard, {});
  // The filler must follow the heading directly: leftovers of the cut line in between would break
  // this match.
  EXPECT_NE(report.find("min ago:\n" + filler + "\nlast line\n"), std::string::npos) << report;
  EXPECT_EQ(report.find(fragment), std::string::npos) << "the cut line is dropped";

  // This log is short enough to be read from its beginning, so its first line is complete and must
  // not be dropped.
  test::write_text(home.save_root() / "DiagPi" / "Player.log", "first\nlast line\n");
  EXPECT_TRUE(diagnostics_report(guard, {}).ends_with("min ago:\nfirst\nlast line\n"))
      << "a whole file keeps its first line";
}

}  // namespace
}  // namespace corvane
