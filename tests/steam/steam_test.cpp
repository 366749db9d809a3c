#include "steam/steam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "guard/canonical_form.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/steam_folder.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::run_corvane;

TEST(SteamValues, ReadsQuotedValuesOfTheKeyLineByLine) {
  // The lines with "path" as key come in five forms: doubled backslashes with a CRLF ending,
  // trailing blanks, no quotes, an unclosed quote and an empty value. The first two and the last
  // yield a value, in the order of the text.
  const std::string text =
      "\"libraryfolders\"\n{\n"
      "\t\"0\"\n\t{\n"
      "\t\t\"path\"\t\t\"D:\\\\Steam\\\\Library\"\r\n"
      "\t\t\"path\"   \"/home/p/.local/share/Steam\"  \n"
      "\t\t\"pathx\"\t\t\"not this one\"\n"
      "\t\t\"path\"\t\tunquoted\n"
      "\t\t\"path\"\t\t\"open only\n"
      "\t\t\"label\"\t\t\"\"\n"
      "\t\t\"path\"\t\t\"\"\n"
      "\t}\n}";
  EXPECT_EQ(steam_values(text, "path"),
            (std::vector<std::string>{"D:\\Steam\\Library", "/home/p/.local/share/Steam", ""}));
  // An empty quoted value is still a value, unlike a key that is absent.
  EXPECT_EQ(steam_values(text, "label"), std::vector<std::string>{""});
  // The key counts only at the start of its line, so text in front of it hides the pair.
  EXPECT_TRUE(steam_values("garbage \"path\" \"x\"\n\0\xff", "path").empty());
}

class Steam : public ::testing::Test {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  fs::path home() const { return home_.home(); }
  // Steam's own folder in the isolated profile, and a second library elsewhere.
  fs::path steam() const { return home() / ".local" / "share" / "Steam"; }
  fs::path second_library() const { return home() / "SteamLibrary"; }

  // Both "common" folders and the list must be there before a test body runs; the list names
  // Steam's own folder as entry 0 and the second library as entry 1.
  void SetUp() override {
    fs::create_directories(steam() / "steamapps" / "common");
    fs::create_directories(second_library() / "steamapps" / "common");
    test::write_text(steam() / "steamapps" / "libraryfolders.vdf",
                     "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam().string() +
                         "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + second_library().string() +
                         "\"\n\t}\n}\n");
  }

  // Replaces the list SetUp wrote. The paths go in as given, so a test can list odd spellings, an
  // empty path or a relative one.
  void write_library_list(const std::vector<std::string>& paths) {
    std::string text = "\"libraryfolders\"\n{\n";
    for (size_t i = 0; i < paths.size(); ++i) {
      text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + paths[i] + "\"\n\t}\n";
    }
    test::write_text(steam() / "steamapps" / "libraryfolders.vdf", text + "}\n");
  }

  // Writes the manifest only and leaves the game's folder to the caller, so an app can be listed
  // without being on disk. `installdir` goes in unescaped.
  void add_app(const fs::path& library, std::uint32_t app_id, const std::string& installdir) {
    test::write_text(library / "steamapps" / ("appmanifest_" + std::to_string(app_id) + ".acf"),
                     "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(app_id) +
                         "\"\n\t\"installdir\"\t\t\"" + installdir + "\"\n}\n");
  }

  test::IsolatedHome home_;
  // Its initializer calls steam(), which reads home_, so it has to be declared after home_.
  test::SteamFolder steam_folder_{steam()};
};

TEST_F(Steam, InstallsNeedAUsableInstallDirThatExists) {
  add_app(second_library(), 10, "Lambda");
  test::install_game(second_library() / "steamapps" / "common" / "Lambda",
                     {.product = "SteamLambda", .variant = "Lambda"});
  add_app(steam(), 11, "Sub\\\\Dir");  // a backslash after reading
  // The folder exists, so app 11 can be turned down only for the backslash in its name, not for a
  // missing folder.
  fs::create_directories(steam() / "steamapps" / "common" / "Sub\\Dir");
  // From "common" this leads to "steamapps", which exists, so existence alone would let it
  // through.
  add_app(steam(), 12, "..");
  add_app(steam(), 13, "Removed");

  EXPECT_EQ(steam_libraries(),
            (std::vector<std::string>{steam().string(), second_library().string()}));
  // App 14 has no manifest at all. Of the five ids only 10 has a plain folder name and a folder on
  // disk.
  const std::uint32_t ids[] = {13, 12, 11, 10, 14};
  const auto installs = steam_installs(ids);
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].app_id, 10u);
  EXPECT_EQ(installs[0].folder, (second_library() / "steamapps" / "common" / "Lambda").string());

  auto scan = run_corvane({"call", "scan_installs", R"({"steamAppIds":[10,11]})"});
  ASSERT_EQ(scan.exit_code, 0) << scan.err;
  const json game = json::parse(scan.out)["games"][0];
  EXPECT_EQ(game["source"], "steam");
  EXPECT_EQ(game["steamAppId"], 10);

  // App 13 still has its manifest, but without its folder it counts as not installed.
  auto missing = run_corvane({"call", "play_on_steam", R"({"appId":13})"});
  EXPECT_EQ(missing.err, "error.steam.notInstalled\n");
  const auto record = home() / "opened.txt";
  env_.set("CORVANE_OPEN_WITH", test::recording_opener(home(), record).string());
  auto played = run_corvane({"call", "play_on_steam", R"({"appId":10})"});
  ASSERT_EQ(played.exit_code, 0) << played.err;
  // The opener may write its record after the command has ended, so this waits up to 100 times 20
  // ms, two seconds in all.
  for (int i = 0; i < 100 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(test::read_text(record), "steam://rungameid/10\n");
  EXPECT_NE(test::read_text(home_.log_file()).find("[corvane_lib::steam][INFO] play on steam 10\n"),
            std::string::npos);
}

TEST_F(Steam, FoldersReachedThroughALinkIntoALibraryAreRefused) {
  // With an error code the call reports a failure instead of throwing, which lets the test skip.
  std::error_code no_links;
  fs::create_directory_symlink(second_library() / "steamapps", home() / "Shortcut", no_links);
  if (no_links) {
    GTEST_SKIP() << "no symbolic link could be made here (Wine has no reparse points): "
                 << no_links.message();
  }
  const fs::path through_link = home() / "Shortcut" / "common" / "NotYet";
  test::install_game(second_library() / "steamapps" / "common" / "Mu",
                     {.product = "SteamMu", .variant = "Mu"});

  EXPECT_TRUE(inside_steam_library(through_link.string())) << "below a link, not existing yet";
  EXPECT_TRUE(inside_steam_library((home() / "Shortcut" / "common" / "Mu").string()));

  // Both commands take a folder from the user, and both must turn down one that reaches a library
  // through a link.
  for (const char* command : {"locate_game", "choose_library_dir"}) {
    env_.set("CORVANE_PICK_FOLDER", (home() / "Shortcut" / "common" / "Mu").string());
    auto run = run_corvane({"call", command, R"({"title":"t"})"});
    EXPECT_EQ(run.err, "error.folder.steam\n") << command;
  }
  // A refused folder must leave nothing behind, not even a settings file.
  EXPECT_FALSE(fs::exists(home_.settings_file()));
}

// Restores the working folder when it goes.
class WorkingFolder {
 public:
  // saved_ is filled before the body runs, so it holds the folder from before the change.
  explicit WorkingFolder(const fs::path& folder) : saved_(fs::current_path()) {
    fs::current_path(folder);
  }
  // As a local of the test this goes before the fixture does, so the working folder is moved out
  // of the temporary profile before that is deleted.
  ~WorkingFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST_F(Steam, FoldersAreInsideALibraryByTheirNormalSpelling) {
  const fs::path common = second_library() / "steamapps" / "common";
  // "Other" is never created, yet the ".." after it cancels it. "SteamLibraryTwo" begins with the
  // same text as "SteamLibrary" but is a different folder, so a bare prefix comparison would fail
  // here.
  const std::pair<fs::path, bool> cases[] = {
      {steam().string() + "/", true},
      {common / "NotYet" / "Deeper", true},
      {home() / "Other" / ".." / "SteamLibrary" / "steamapps" / "New", true},
      {second_library() / ".." / "Elsewhere", false},
      {home() / "SteamLibraryTwo", false},
      {home(), false},
  };
  for (const auto& [folder, inside] : cases) {
    EXPECT_EQ(inside_steam_library(folder.string()), inside) << folder;
  }

  // Below a drive root, a folder that does not exist yet must not be read as
  // lying below the working folder of that drive.
  const WorkingFolder inside_a_library(common);
  const fs::path not_yet = fs::path(home()).root_path() / "CorvaneNotYet" / "Sub";
  EXPECT_EQ(canonical_form(not_yet.string()), not_yet.string());
  EXPECT_FALSE(inside_steam_library(not_yet.string()));
  // A relative path has no canonical form, even though the working folder could complete it.
  EXPECT_EQ(canonical_form("relative"), std::nullopt);
}

TEST_F(Steam, LibrariesAreListedOnceWhateverTheirSpelling) {
#ifdef _WIN32
  // Steam keeps its own path in whatever case it was once typed.
  std::string alias = steam().string();
  // The parameter is unsigned because toupper is undefined for negative values other than EOF.
  std::ranges::transform(alias, alias.begin(), [](unsigned char c) { return std::toupper(c); });
#else
  const std::string alias = (home() / "SteamLink").string();
  std::error_code no_links;
  fs::create_directory_symlink(steam(), alias, no_links);
  ASSERT_FALSE(no_links) << no_links.message();
#endif
  // Six entries come down to two: the alias and the trailing "/" both mean Steam's folder, the
  // third and fourth both mean the second library, and the empty and relative ones drop out.
  // Steam's folder is reported by its usual spelling although the alias stands first.
  write_library_list({alias, steam().string() + "/", second_library().string(),
                      (home() / "Other" / ".." / "SteamLibrary").string(), "", "relative"});
  EXPECT_EQ(steam_libraries(),
            (std::vector<std::string>{steam().string(), second_library().string()}));
}

}  // namespace
}  // namespace corvane
