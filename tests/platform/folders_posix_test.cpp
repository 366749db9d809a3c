// The XDG base folders stand in for Windows' known folders.
#include <gtest/gtest.h>

#include "platform/folders.h"
#include "support/isolated_home.h"

namespace corvane::platform {
namespace {

// Without a user-dirs.dirs file the desktop is the "Desktop" folder in the home.
TEST(KnownFolders, FollowTheUsersEnvironment) {
  test::IsolatedHome home;
  const std::filesystem::path base = home.home();
  EXPECT_EQ(known_folder(KnownFolder::Profile), home.home());
  EXPECT_EQ(known_folder(KnownFolder::RoamingAppData), (base / ".config").string());
  EXPECT_EQ(known_folder(KnownFolder::LocalAppData), (base / ".local" / "share").string());
  EXPECT_EQ(known_folder(KnownFolder::Desktop), (base / "Desktop").string());

  // The entry takes over once the file exists, with $HOME replaced by the home folder. The second
  // call must see it, so the earlier answer cannot be kept from before.
  test::write_text(base / ".config" / "user-dirs.dirs",
                   "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(known_folder(KnownFolder::Desktop), (base / "Schreibtisch").string());
}

}  // namespace
}  // namespace corvane::platform
