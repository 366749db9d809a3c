// What the launcher offers before anything is downloaded: the notes the page
// shows, the program name a folder is named after, the edition a build
// describes, and the checks of an install target.
#include "install/install_offer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/error_key.h"
#include "desktop/shell.h"
#include "install/installed_release.h"
#include "support/isolated_home.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Calls the offer functions directly with values made up in memory or folders in a temporary
// directory, so no server or sign-in takes part. Naming, editions and the space shortfall run
// through tables in which an empty optional stands for no answer or no problem. The folder test
// takes its free space from a first check and derives the later sizes from that figure. The last
// test asks for a folder with a fresh job registry and expects a refusal.
TEST(InstallOffer, NotesLeaveOutBlankOnesKeepFiveAndAreCutByCharacters) {
  std::vector<ReleaseNote> notes;
  for (int i = 1; i <= 7; ++i) notes.push_back({"v" + std::to_string(i), "l", "note"});
  // Blank notes have to go before the five are counted: of v1 to v7 this one drops out, so v6
  // still makes the list and v7 is the one cut off.
  notes[1].text = " \n\t\u3000\n";  // white space only, an ideographic space included
  notes[0].text = std::string(3000, 'a') + std::string(2000, 'e');  // 5,000 characters
  // Index 3999 is the 4,000th character. Cutting there by characters keeps 3,999 single bytes plus
  // both bytes of this one, 4,001 in all; a cut at 4,000 bytes would split it.
  notes[0].text.replace(3999, 1, "\u00e9");  // a two-byte character at the cut
  notes[2].version = std::string(40, 'x');

  const auto shown = notes_for_display(notes);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].version, "v1");
  EXPECT_EQ(shown[1].version, std::string(32, 'x'));
  EXPECT_EQ(shown[2].version, "v4");
  EXPECT_EQ(shown[4].version, "v6");
  EXPECT_EQ(shown[0].text.size(), 4001u) << "4,000 characters, one of them two bytes";
  EXPECT_TRUE(shown[0].text.ends_with("\u00e9"));
}

TEST(InstallOffer, TheFolderIsNamedAfterTheProgram) {
  // The suffix must be exactly ".exe" in lower case, and what precedes it must be non-empty, hold
  // no slash and not end in a dot or a space. Dots and spaces inside the name are fine, as "Mr.
  // Game" shows.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"MoonlitHarbor.exe", "MoonlitHarbor"},
      {"Game.EXE", std::nullopt},
      {".exe", std::nullopt},
      {"..exe", std::nullopt},
      {"bin/Game.exe", std::nullopt},
      {"Game", std::nullopt},
      {"Game..exe", std::nullopt},
      {"Game .exe", std::nullopt},
      {"Game. .exe", std::nullopt},
      {"Mr. Game.exe", "Mr. Game"},
  };
  for (const auto& [exe, folder] : cases) EXPECT_EQ(install_folder_name(exe), folder) << exe;
}

TEST(InstallOffer, TheEditionFollowsTheChannelOrTheLabelsLetter) {
  // A channel decides alone, in either case of letters: "deluxe" beats the label's e, and the
  // unknown "stable" yields nothing even though the label ends in d. Just an empty channel lets
  // the letter speak, d for deluxe and e for base.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases = {
      {"base", "1.0d", "base"},       {"standard", "1.0d", "base"}, {"exclusive", "1.0", "base"},
      {"deluxe", "1.0e", "deluxe"},   {"", "1.0d", "deluxe"},       {"", "1.0e", "base"},
      {"", "1.0b", std::nullopt},     {"stable", "1.0d", std::nullopt}, {"", "", std::nullopt},
      {"Deluxe", "1.0", "deluxe"},    {"BASE", "1.0d", "base"},
  };
  for (const auto& [channel, label, edition] : cases) {
    EXPECT_EQ(edition_of(channel, label), edition) << channel << " " << label;
  }
}

TEST(InstallOffer, TargetChecks) {
  test::TempDir dir;
  const fs::path empty = dir.path() / "Empty";
  fs::create_directories(empty);
  auto check = check_install_folder(empty.string(), 1000);
  EXPECT_EQ(check.problem, std::nullopt);
  ASSERT_TRUE(check.free);
  EXPECT_TRUE(check_install_folder((dir.path() / "Not" / "There").string(), 1000).free)
      << "asked of the nearest folder that exists";

  test::write_text(empty / ".hidden", "");
  EXPECT_EQ(check_install_folder(empty.string(), 1000).problem, "error.install.folderNotEmpty");
  // A path that is itself a file gets the same error as a folder with something in it.
  EXPECT_EQ(check_install_folder((empty / ".hidden").string(), 1000).problem,
            "error.install.folderNotEmpty");

  // The space needed includes a margin of 256 MiB.
  const std::uint64_t free = *check.free;
  // The extra 64 MiB of slack keeps the result steady when other programs write to the disk
  // between the two checks.
  const std::uint64_t fits = free - kSpaceMargin - (64ull << 20);
  // "Empty2" doesn't exist, so the not-empty check can't get in the way and the answer depends on
  // space alone.
  EXPECT_EQ(check_install_folder(empty.string() + "2", fits).problem, std::nullopt);
  const auto short_of = check_install_folder(empty.string() + "2", free + (1ull << 30));
  ASSERT_TRUE(short_of.problem);
  EXPECT_TRUE(short_of.problem->starts_with("error.install.space|"));
  EXPECT_TRUE(short_of.problem->ends_with(" MB free"));
}

// Both the install prompt and the update run ask this; the margin is pinned
// here as a number so that a changed constant shows.
TEST(InstallOffer, SpaceIsTheBytesToWritePlus256MiBToTheByte) {
  constexpr std::uint64_t kMargin = 268'435'456;
  constexpr std::uint64_t kWrite = 5'000'000'000;
  // The sum is 5,268,435,456 bytes, a little over 5,024 MiB. One byte less still shows as 5024, so
  // the message can name the same figure twice while the check fails.
  const struct {
    std::optional<std::uint64_t> free;
    std::optional<std::string> key;
  } cases[] = {
      {kWrite + kMargin, std::nullopt},
      {kWrite + kMargin - 1, "error.install.space|5024 MB needed, 5024 MB free"},
      {kMargin, "error.install.space|5024 MB needed, 256 MB free"},
      {std::nullopt, std::nullopt},  // unreadable: the run goes on
  };
  for (const auto& c : cases) {
    const auto shortfall = space_shortfall(kWrite, c.free);
    EXPECT_EQ(shortfall ? std::optional(shortfall->key()) : std::nullopt, c.key)
        << c.free.value_or(0);
  }
  // With nothing to write the margin is still required, and having exactly that much is enough.
  EXPECT_FALSE(space_shortfall(0, kMargin));
  EXPECT_TRUE(space_shortfall(0, kMargin - 1));
}

TEST(InstallOffer, ChoosingAFolderNeedsAPreparedInstall) {
  test::IsolatedHome home;
  Jobs jobs;
  HeadlessShell shell;
  test::ScopedEnvironment env;
  env.set("CORVANE_PICK_FOLDER", home.home());
  EXPECT_EQ(choose_install_dir(shell, jobs, "Install to").error(), "error.generic");
}

}  // namespace
}  // namespace corvane
