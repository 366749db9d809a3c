/*
 * Checks the format of a log line and what the log file keeps. One test formats lines from a fixed
 * time without a file; the others write through the log functions into a temporary file and read
 * it back. The log is shared by the whole process, so the fixture starts it on its own file and
 * stops it after each test.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/isolated_home.h"

namespace corvane {
namespace {

TEST(LogLine, HasTheBracketedPrefixInUtc) {
  using namespace std::chrono;
  // The 700 ms are cut off, not rounded up: the line says 09. The line break in "a\nb" becomes a
  // space, which keeps an entry on one line.
  const auto when = sys_days{2026y / 3 / 7} + 4h + 5min + 9s + 700ms;
  EXPECT_EQ(log::format_line(when, log::Level::Warn, log::target::settings, "a\nb"),
            "[2026-03-07][04:05:09][corvane_lib::settings][WARN] a b\n");
  EXPECT_EQ(log::format_line(when, log::Level::Error, log::target::lib, "x"),
            "[2026-03-07][04:05:09][corvane_lib][ERROR] x\n");
}

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override { log::start({false, (dir_.path() / "launcher.log").string()}); }
  void TearDown() override { log::start({false, {}}); }
  std::string content() const { return test::read_text(dir_.path() / "launcher.log"); }

  test::TempDir dir_;
};

TEST_F(LogFile, KeepsInfoAndAboveAndDropsDebug) {
  log::info(log::target::lib, "kept info");
  log::debug(log::target::lib, "dropped debug");
  log::write(log::Level::Trace, log::target::lib, "dropped trace");
  log::warn(log::target::install, "kept warn");
  const std::string text = content();
  const std::regex line(
      R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[[a-z_:]+\]\[(INFO|WARN|ERROR)\] .*)");
  size_t lines = 0;
  // Walks the text from one line break to the next, so an entry counts once its line is complete.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_TRUE(std::regex_match(text.substr(start, end - start), line)) << text;
    ++lines;
  }
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
}

// A filler line takes about 1043 bytes with its prefix, so 600 of them come to some 625,000, past
// the limit of 524,288. The file is started anew after about 502 of them and ends with the
// remaining 98 or so, well under half the limit.
TEST_F(LogFile, StartsAfreshInsteadOfGrowingPast512KiB) {
  const std::string filler(1000, 'x');
  log::info(log::target::lib, "first line");
  std::uintmax_t largest = 0;
  for (int i = 0; i < 600; ++i) {
    log::info(log::target::lib, filler);
    largest = std::max(largest, std::filesystem::file_size(dir_.path() / "launcher.log"));
  }
  EXPECT_LE(largest, log::kFileLimit);
  // The margin of 1100 is a little more than one line: the file must be filled until the next line
  // no longer fits.
  EXPECT_GT(largest, log::kFileLimit - 1100);
  const std::string text = content();
  EXPECT_EQ(text.find("first line"), std::string::npos) << "older content is not kept";
  EXPECT_LT(text.size(), log::kFileLimit / 2);
  EXPECT_EQ(text.substr(0, 1), "[") << "the fresh file begins with a whole line";
}

}  // namespace
}  // namespace corvane
