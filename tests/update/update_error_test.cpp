/*
 * Checks the two renderings of an update error: text(), a plain sentence, and key(), a message key
 * followed by a detail after a bar when there is one. The first test compares both strings exactly
 * for a table of errors; the second uses a path inside the home folder to show that only the key
 * masks it.
 */
#include "update/update_error.h"

#include <gtest/gtest.h>

#include "common/mask.h"
#include "support/isolated_home.h"

namespace corvane::update {
namespace {

TEST(UpdateError, TextsAndKeys) {
  UpdateError space;
  space.kind = UpdateErrorKind::Space;
  // One byte short of 6 MB must read as 5 MB, and the 1048575 free bytes as 0 MB: both amounts are
  // rounded down.
  space.needed = 5 * 1048576 + 1048575;
  space.free = 1048575;
  UpdateError recovery = with_message(UpdateErrorKind::RecoveryRequired, "swap failed: x");
  recovery.recovery = "rename a|b";
  struct Case {
    UpdateError error;
    const char* text;
    const char* key;
  };
  // A bar inside a detail becomes a slash in the key, where the bar marks off the detail, while
  // text() keeps it. The unknown format message goes through manifest_error too, yet gets its own
  // key without a detail.
  const Case cases[] = {
      {manifest_error("bad pack name"), "manifest refused: bad pack name",
       "error.update.manifest|bad pack name"},
      {manifest_error("unknown manifest format 2"), "manifest refused: unknown manifest format 2",
       "error.install.launcherOutdated"},
      {space, "not enough free space: 5 MB needed, 0 MB free",
       "error.install.space|5 MB needed, 0 MB free"},
      {download_error("timed out"), "download failed: timed out", "error.update.download|timed out"},
      {disk_error("a|b"), "disk: a|b", "error.update.disk|a/b"},
      {with_message(UpdateErrorKind::Changed, "Data/a.bin"),
       "files changed during the update: Data/a.bin", "error.update.changed|Data/a.bin"},
      {with_message(UpdateErrorKind::Swap, "x"), "swap failed, previous version restored: x",
       "error.update.restored|x"},
      {in_the_way("y"), "in the way: y; nothing was changed", "error.update.inTheWay|y"},
      {recovery, "swap failed: x; undoing it failed too (rename a|b); the folder needs recovery",
       "error.update.recoveryRequired|swap failed: x; undoing it failed too (rename a/b); the "
       "folder needs recovery"},
      {with_message(UpdateErrorKind::GameRunning, ""),
       "the game is running; the staged update waits until it is closed",
       "error.update.gameRunning"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(c.error.key(), c.key);
  }
}

// The log keeps the whole path; the page's detail never names the profile.
TEST(UpdateError, KeysMaskTheProfileFolder) {
  test::IsolatedHome home;
  const std::string game = test::native(home.home() + "/Games/Hollow/a.bin");
  for (const UpdateError& error :
       {disk_error(game), in_the_way(game), with_message(UpdateErrorKind::Swap, game),
        with_message(UpdateErrorKind::RecoveryRequired, game)}) {
    EXPECT_NE(error.text().find(game), std::string::npos);
    EXPECT_EQ(error.key().find(home.home()), std::string::npos) << error.key();
    // The masked path has to be present, so dropping the detail altogether would fail as well.
    EXPECT_NE(error.key().find(mask_profile(game)), std::string::npos) << error.key();
  }
}

}  // namespace
}  // namespace corvane::update
