#include "platform/system.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/folders.h"
#include "support/isolated_home.h"

namespace corvane::platform {
namespace {

TEST(System, RandomBytesDiffer) {
  std::array<unsigned char, 32> a{}, b{};
  ASSERT_TRUE(random_bytes(a.data(), a.size()));
  ASSERT_TRUE(random_bytes(b.data(), b.size()));
  EXPECT_NE(a, b);
}

TEST(System, MachineIdIsStableAndNonEmpty) {
  auto first = machine_id();
  if (!first) GTEST_SKIP() << "this machine has no identifier: " << first.error().text();
  EXPECT_FALSE(first->empty());
  EXPECT_EQ(machine_id(), first);
}

TEST(KnownFolders, FollowTheUsersEnvironment) {
  test::IsolatedHome home;
  const std::filesystem::path base = home.home();
  EXPECT_EQ(known_folder(KnownFolder::Profile), home.home());
  EXPECT_EQ(known_folder(KnownFolder::RoamingAppData), (base / ".config").string());
  EXPECT_EQ(known_folder(KnownFolder::LocalAppData), (base / ".local" / "share").string());
  EXPECT_EQ(known_folder(KnownFolder::Desktop), (base / "Desktop").string());

  test::write_text(base / ".config" / "user-dirs.dirs",
                   "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(known_folder(KnownFolder::Desktop), (base / "Schreibtisch").string());
}

}  // namespace
}  // namespace corvane::platform
