/*
 * Sends an overlong message through ui_log and reads back the line it wrote, checking its level,
 * the masked profile path and the 500-character limit.
 */
#include "diagnostics/ui_log.h"

#include <gtest/gtest.h>

#include "app/setup.h"
#include "log/log.h"
#include "support/isolated_home.h"

namespace corvane {
namespace {

// The text must end in a newline. For a single line such as "ab\n", start is npos and the unsigned
// arithmetic wraps round to the right length, 2.
std::string last_line(const std::string& text) {
  const auto end = text.rfind('\n');
  const auto start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}

TEST(UiLog, KeepsFiveHundredCharactersMaskedAsAWarning) {
  test::IsolatedHome home;
  start_logging(false);
  // "é" is two bytes: the cut counts characters.
  std::string message = home.home() + "/x ";
  while (message.size() < 1200) message += "\xc3\xa9";
  ui_log(message);
  const std::string line = last_line(test::read_text(home.log_file()));
  log::start({false, {}});

  const std::string prefix = "[corvane_lib::diagnostics][WARN] ui: %USERPROFILE%/x ";
  const auto at = line.find(prefix);
  ASSERT_NE(at, std::string::npos) << line;
  const std::string kept = line.substr(at + prefix.size());
  // The path counts at its full length, plus 3 for "/x ", so the limit applies before masking
  // changes the length. The é characters that remain take two bytes each.
  const size_t path_characters = home.home().size() + 3;
  EXPECT_EQ(kept.size(), (500 - path_characters) * 2) << "whole characters, none split";
}

}  // namespace
}  // namespace corvane
