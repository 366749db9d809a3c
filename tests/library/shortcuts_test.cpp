#include "library/shortcuts.h"

#include <gtest/gtest.h>

#include "log/log.h"
#include "platform/shortcuts.h"
#include "support/isolated_home.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(ShortcutName, ComesFromTheStemWithWhatNoFileNameMayHoldReplaced) {
  // A colon becomes " -", so "a:b" gives "a -b" and "::" gives " - -", trimmed to "- -". Other
  // forbidden characters, control characters and wide or non-breaking spaces count as a space, and
  // runs of them shrink to one. Spaces and dots are trimmed at the ends but "1.2" keeps its dot,
  // and a name with nothing left becomes "Game". Some literals are split so that the "E" of "End"
  // isn't read as part of the hex escape.
  const std::pair<const char*, const char*> cases[] = {
      {"Hollow: Knight", "Hollow - Knight"},
      {"a:b", "a -b"},
      {"::", "- -"},
      {"A\"B*C/D<E>F?G\\H|I", "A B C D E F G H I"},
      {"Tab\tNew\nLine\x01"
       "End",
       "Tab New Line End"},
      {"Del\x7f"
       "C1\xc2\x80\xc2\x9f"
       "End",
       "Del C1 End"},
      {"\xc2\xa0Wide\xe3\x80\x80  Gap\xc2\xa0", "Wide Gap"},
      {"\xc3\x84rger \xc3\x9f", "\xc3\x84rger \xc3\x9f"},
      {" .Hidden Game. . ", "Hidden Game"},
      {"Version 1.2", "Version 1.2"},
      {"...", "Game"},
      {". . .", "Game"},
      {"\x01\x1f", "Game"},
      {"", "Game"},
  };
  for (const auto& [stem, name] : cases) EXPECT_EQ(shortcut_name(stem), name) << stem;
}

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override { log::start({false, log_path()}); }
  // The empty path makes the log let go of the file before logs_ is destroyed with its folder.
  void TearDown() override { log::start({false, ""}); }

  std::string log_path() const { return (logs_.path() / "launcher.log").string(); }
  std::string log_text() const { return test::read_text(log_path()); }

  // The product names both the folder and the program in it, which is why the tests can build the
  // path as folder / "ScAlpha.exe".
  fs::path game(const std::string& product) {
    const fs::path folder = games_.path() / product;
    test::install_game(folder, {.product = product, .variant = "V"});
    return folder;
  }
  // The extension depends on the platform, so the same tests cover desktop entries and shell
  // links.
  static std::string file(const std::string& name) {
    return name + std::string(platform::kShortcutExtension);
  }
  fs::path desktop_link(const std::string& name) const { return home_.desktop() / file(name); }
  fs::path menu_link(const std::string& name) const {
    return home_.programs() / "Ashgrove" / file(name);
  }
  // The path as log lines give it, the profile masked.
  std::string masked(const fs::path& path) const {
    // The relative path is worked out from the text alone, so it also serves for a link that
    // doesn't exist. The mask is the same word on each platform.
    return "%USERPROFILE%" +
           test::native("/" + path.lexically_relative(home_.home()).generic_string());
  }

  test::IsolatedHome home_;
  test::TempDir logs_;
  test::TempDir games_;
};

TEST_F(Shortcuts, InstallingTwiceCreatesThenFindsThemThere) {
  const fs::path folder = game("ScAlpha");
  const auto exe = (folder / "ScAlpha.exe").string();
  const auto paths = shortcut_paths(exe);
  EXPECT_EQ(paths.name, "ScAlpha");
  EXPECT_EQ(paths.desktop, desktop_link("ScAlpha").string());
  EXPECT_EQ(paths.start_menu, menu_link("ScAlpha").string());

  create_shortcuts(folder.string(), {.desktop = true, .start_menu = true});
  EXPECT_EQ(shortcut_target(desktop_link("ScAlpha").string()), exe);
  EXPECT_EQ(shortcut_target(menu_link("ScAlpha").string()), exe);
  // The same call again must neither fail nor replace the links; the log has to say AlreadyThere
  // for both.
  create_shortcuts(folder.string(), {.desktop = true, .start_menu = true});

  const std::string desktop = masked(desktop_link("ScAlpha"));
  const std::string menu = masked(menu_link("ScAlpha"));
  const std::string prefix = "[corvane_lib::install][INFO] install: shortcut ";
  const std::string text = log_text();
  // The position is kept so that the AlreadyThere line can be required to come after this one.
  const auto first = text.find(prefix + desktop + ": Created\n");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find(prefix + menu + ": Created\n"), std::string::npos) << text;
  EXPECT_GT(text.find(prefix + desktop + ": AlreadyThere\n"), first) << text;
  EXPECT_NE(text.find(prefix + menu + ": AlreadyThere\n"), std::string::npos) << text;
  // Nothing of the writing stays beside the links.
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.desktop()), fs::directory_iterator()), 1);
}

// Covers two kinds of foreign file at our names: a real shortcut to another program on the
// desktop, and plain text in the menu. Neither may be changed by an install or counted and removed
// by an uninstall.
TEST_F(Shortcuts, APlayersOwnFilesAtTheNamesSurviveInstallAndUninstall) {
  const fs::path folder = game("ScBeta");
  const fs::path elsewhere = game("ScBetaMod") / "ScBetaMod.exe";
  fs::create_directories(home_.desktop());
  const platform::Shortcut own{desktop_link("ScBeta").string(), elsewhere.string(),
                               elsewhere.parent_path().string(), "Modded", ""};
  ASSERT_TRUE(platform::write_shortcut(own));
  test::write_text(menu_link("ScBeta"), "not a shortcut at all");
  // The bytes are kept because a rewritten shortcut could still lead to the same target.
  const std::string desktop_bytes = test::read_text(desktop_link("ScBeta"));

  create_shortcuts(folder.string(), {.desktop = true, .start_menu = true});
  EXPECT_NE(log_text().find(masked(desktop_link("ScBeta")) + ": LeftAlone\n"), std::string::npos)
      << log_text();
  // Removal goes by the program a shortcut leads to, not by its name, so nothing here counts as
  // ours.
  EXPECT_EQ(remove_shortcuts((folder / "ScBeta.exe").string()), 0u);

  EXPECT_EQ(test::read_text(desktop_link("ScBeta")), desktop_bytes);
  EXPECT_EQ(test::read_text(menu_link("ScBeta")), "not a shortcut at all");
  EXPECT_EQ(ensure_shortcut(menu_link("ScBeta").string(), (folder / "ScBeta.exe").string(), "x"),
            ShortcutOutcome::LeftAlone);
}

TEST_F(Shortcuts, UninstallRemovesOnlyOursAndTheStudioFolderOnceEmpty) {
  const fs::path first = game("ScGamma");
  const fs::path second = game("ScDelta");
  create_shortcuts(first.string(), {.desktop = true, .start_menu = true});
  // The second game gets a menu link alone, which keeps the studio folder in use after the first
  // game is removed.
  create_shortcuts(second.string(), {.desktop = false, .start_menu = true});
  test::write_text(home_.desktop() / "notes.txt", "the player's");

  // The result is the number of links removed, here desktop and menu.
  EXPECT_EQ(remove_shortcuts((first / "ScGamma.exe").string()), 2u);
  EXPECT_FALSE(fs::exists(desktop_link("ScGamma")));
  EXPECT_FALSE(fs::exists(menu_link("ScGamma")));
  EXPECT_TRUE(fs::exists(menu_link("ScDelta")));
  // Removing again finds nothing and answers 0 rather than failing.
  EXPECT_EQ(remove_shortcuts((first / "ScGamma.exe").string()), 0u);

  // This was the last link in the studio folder, so the folder goes with it, while the programs
  // folder above it stays.
  EXPECT_EQ(remove_shortcuts((second / "ScDelta.exe").string()), 1u);
  EXPECT_FALSE(fs::exists(home_.programs() / "Ashgrove"));
  EXPECT_TRUE(fs::exists(home_.programs()));
  EXPECT_TRUE(fs::exists(home_.desktop() / "notes.txt"));
}

TEST_F(Shortcuts, NothingIsMadeUnlessChosenAndForAGameFolder) {
  create_shortcuts(game("ScEpsilon").string(), {.desktop = false, .start_menu = false});
  const fs::path not_a_game = games_.path() / "Empty";
  fs::create_directories(not_a_game);
  create_shortcuts(not_a_game.string(), {.desktop = true, .start_menu = true});
  // Not even the parent folders may appear, either when nothing is chosen or when the folder holds
  // no game.
  EXPECT_FALSE(fs::exists(home_.desktop()));
  EXPECT_FALSE(fs::exists(home_.programs()));
}

TEST_F(Shortcuts, AShortcutThatCannotBeMadeIsLoggedAndTheOtherStillMade) {
  // With a plain file in the folder's place the desktop link can't be made, even for a user whom
  // file permissions wouldn't stop.
  test::write_text(home_.desktop(), "a file where the desktop folder would be");
  const fs::path folder = game("ScZeta");
  create_shortcuts(folder.string(), {.desktop = true, .start_menu = true});
  const std::string text = log_text();
  // The match ends at the opening bracket, as the reason after it can differ between systems.
  EXPECT_NE(text.find("[corvane_lib::install][WARN] install: no shortcut at " +
                      masked(desktop_link("ScZeta")) + " ("),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(": Created\n"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(menu_link("ScZeta")));
}

}  // namespace
}  // namespace corvane
