// The library as the page sees it: the real executable, a fresh profile, real
// game folders in it.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "guard/guard.h"
#include "library/found_games.h"
#include "library/scan.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/steam_folder.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::run_corvane;

// Fixture for tests that mostly start the executable anew for each step. Separate runs share no
// memory, so what one leaves for the next goes through the settings file and the folders in the
// isolated home.
class Library : public ::testing::Test {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  fs::path home() const { return home_.home(); }
  // The library folder used when the settings name none, or hold null for it. Tests put games here
  // without writing libraryDir first.
  fs::path library() const { return home() / "Games" / "Ashgrove"; }

  void write_settings(const json& settings) {
    test::write_text(home_.settings_file(), settings.dump());
  }
  json settings() const { return json::parse(test::read_text(home_.settings_file())); }

  // Runs one scan in a new process and returns its answer. The exit code is checked with EXPECT
  // because ASSERT can't be used in a function that returns a value; if the run printed no JSON,
  // the parse throws and the test fails there.
  json scan() {
    auto run = run_corvane({"call", "scan_installs", R"({"steamAppIds":[]})"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return json::parse(run.out);
  }

  size_t log_count(const std::string& text) const {
    const std::string log = test::read_text(home_.log_file());
    size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  test::IsolatedHome home_;
};

TEST_F(Library, ListsGamesOfTheLibraryAndTheAddedFoldersOnce) {
  test::install_game(library() / "Alpha", {.product = "LibAlpha", .variant = "Alpha"});
  // A library subfolder without a game is skipped silently: problems stays empty below. Only a
  // folder the user added is reported for holding no game.
  fs::create_directories(library() / "Screenshots");
  // Without its executable the game is still listed, with the health "exe-missing", and is not
  // counted as a problem.
  test::install_game(home() / "Elsewhere" / "Beta",
                     {.product = "LibBeta", .variant = "Beta", .with_exe = false});
  // Alpha is reachable both through the library and as an added folder. The size of 2 below shows
  // that it is listed once.
  write_settings({{"locatedDirs",
                   {(library() / "Alpha").string(), (home() / "Elsewhere" / "Beta").string()}}});

  const json answer = scan();
  ASSERT_EQ(answer["games"].size(), 2u) << answer.dump();
  EXPECT_EQ(answer["problems"], json::array());
  EXPECT_EQ(answer["found"], json::array());
  const json& alpha = answer["games"][0];
  EXPECT_EQ(alpha, json({{"variant", "Alpha"},
                         {"version", "0.0.5.1"},
                         {"label", "0.0.5.1b"},
                         {"channel", "stable"},
                         {"scope", "full"},
                         {"source", "launcher"},
                         {"health", "ok"},
                         {"steamAppId", nullptr},
                         {"dir", (library() / "Alpha").string()},
                         {"running", false},
                         {"saveFolder", nullptr},
                         {"staged", false},
                         {"previous", nullptr},
                         {"recovery", nullptr}}));
  EXPECT_EQ(answer["games"][1]["health"], "exe-missing");
  EXPECT_EQ(answer["games"][1]["dir"], (home() / "Elsewhere" / "Beta").string());
}

TEST_F(Library, BrokenAddedFoldersAreProblemsAndTheOtherGamesStillList) {
  test::install_game(library() / "Alpha", {.product = "ProbAlpha", .variant = "Alpha"});
  fs::create_directories(home() / "NotAGame");
  // The first folder is never created and becomes "missing"; the second exists but is empty and
  // becomes "not-a-game". A null libraryDir still means the default library, which is why Alpha is
  // listed.
  write_settings({{"locatedDirs", {(home() / "Deleted").string(), (home() / "NotAGame").string()}},
                  {"libraryDir", nullptr}});

  const json answer = scan();
  ASSERT_EQ(answer["games"].size(), 1u);
  EXPECT_EQ(answer["problems"],
            json({{{"kind", "missing"}, {"dir", (home() / "Deleted").string()}},
                  {{"kind", "not-a-game"}, {"dir", (home() / "NotAGame").string()}}}));
}

TEST_F(Library, SummaryIsLoggedOnlyWhenItChanges) {
  test::install_game(library() / "Alpha", {.product = "SumAlpha", .variant = "Alpha"});
  // Both scans run in one process. The second finds the same summary and writes nothing, so the
  // line is counted once.
  auto run = run_corvane(
      {"call", "scan_installs", R"({"steamAppIds":[]})", "scan_installs", R"({"steamAppIds":[]})"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(log_count("[corvane_lib::library][INFO] library scan: 1 game(s), 0 problem(s), 0 "
                      "found elsewhere: Alpha 0.0.5.1b [Launcher/Ok]\n"),
            1u);

  // Removing the executable changes the health in the summary from Ok to ExeMissing. The next pair
  // of scans therefore has a new text to log, again once.
  fs::remove(library() / "Alpha" / "SumAlpha.exe");
  ASSERT_EQ(run_corvane({"call", "scan_installs", R"({"steamAppIds":[]})", "scan_installs",
                         R"({"steamAppIds":[]})"})
                .exit_code,
            0);
  EXPECT_EQ(log_count("found elsewhere: Alpha 0.0.5.1b [Launcher/ExeMissing]\n"), 1u);
}

TEST_F(Library, FoundGamesAreOfferedUntilAddedOrDismissed) {
  const fs::path found = home() / "Downloads" / "Gamma";
  const fs::path other = home() / "Downloads" / "Delta";
  test::install_game(found, {.product = "FoundGamma", .variant = "Gamma"});
  test::install_game(other, {.product = "FoundDelta", .variant = "Delta", .label = "0.2d"});
  const auto exe = [](const fs::path& folder, const char* product) {
    return (folder / (std::string(product) + ".exe")).string();
  };
  // An ordered object keeps Gamma before Delta, the order in which the found list is expected;
  // plain json would sort the keys and put Delta first. The other two entries must not be offered:
  // one has a relative path, the other has type 1.
  const nlohmann::ordered_json registry = {
      {"variant:Gamma",
       {{"InstallationType", "Standalone"}, {"ExecutablePath", exe(found, "FoundGamma")}}},
      {"variant:Delta",
       {{"InstallationType", 2}, {"ExecutablePath", "  " + exe(other, "FoundDelta") + " "}}},
      {"variant:Relative", {{"InstallationType", 2}, {"ExecutablePath", "Gamma/FoundGamma.exe"}}},
      {"variant:Steam", {{"InstallationType", 1}, {"ExecutablePath", exe(home() / "X", "Y")}}},
  };
  // The registry starts with a byte-order mark, which the reader has to skip before it parses.
  test::write_text(home_.save_root() / "ag_registry.json", "\xEF\xBB\xBF" + registry.dump());

  const json before = scan();
  EXPECT_EQ(before["found"],
            json({{{"variant", "Gamma"}, {"label", "0.0.5.1b"}, {"dir", found.string()}},
                  {{"variant", "Delta"}, {"label", "0.2d"}, {"dir", other.string()}}}));

  // The registry does name this folder, but in an entry of type 1, so it was never on offer. Only
  // an offered folder can be added; the caller can't add an arbitrary path this way.
  auto unknown =
      run_corvane({"call", "add_found_game", json({{"dir", (home() / "X").string()}}).dump()});
  EXPECT_EQ(unknown.err, "error.folder.unknown\n");

  // The trailing slash must not matter: the folder is matched with the offer and saved without the
  // slash.
  auto changed =
      run_corvane({"call", "add_found_game", json({{"dir", found.string() + "/"}}).dump(),
                   "dismiss_found_game", json({{"dir", other.string()}}).dump()});
  ASSERT_EQ(changed.exit_code, 0) << changed.err;
  EXPECT_EQ(settings()["locatedDirs"], json({found.string()}));
  EXPECT_EQ(settings()["dismissedDirs"], json({other.string()}));
  EXPECT_EQ(log_count(test::native(
                          "added the found game Gamma 0.0.5.1b in %USERPROFILE%/Downloads/Gamma") +
                      "\n"),
            1u);

  // Gamma has moved from the found list to the games, and Delta, being dismissed, appears in
  // neither.
  const json after = scan();
  EXPECT_EQ(after["found"], json::array());
  ASSERT_EQ(after["games"].size(), 1u);

  // A forgotten folder is not offered again, although the registry still names it.
  auto forgot = run_corvane({"call", "forget_folder", json({{"dir", found.string()}}).dump(),
                             "forget_folder", json({{"dir", found.string()}}).dump()});
  // Forgetting the same folder twice succeeds both times, but the second call changes nothing: the
  // folder is in dismissedDirs once, after Delta, and the log has one line for it.
  ASSERT_EQ(forgot.exit_code, 0) << forgot.err;
  EXPECT_EQ(forgot.out, "null\nnull\n");
  EXPECT_EQ(settings()["locatedDirs"], json::array());
  EXPECT_EQ(settings()["dismissedDirs"], json({other.string(), found.string()}));
  EXPECT_EQ(log_count(test::native("forgot folder %USERPROFILE%/Downloads/Gamma") + "\n"), 1u);
  EXPECT_EQ(scan()["found"], json::array());
}

TEST_F(Library, ChangingTheLibraryFolderKeepsItsGamesAsAddedFolders) {
  test::install_game(library() / "Alpha", {.product = "KeepAlpha", .variant = "Alpha"});
  test::install_game(library() / "Beta", {.product = "KeepBeta", .variant = "Beta"});
  // A folder without a game, so that the change keeps two added folders and not three.
  fs::create_directories(library() / "Notes");
  const fs::path fresh = home() / "NewLibrary";
  fs::create_directories(fresh);

  // The executable takes this variable as the answer of the folder dialog, so no window is needed.
  env_.set("CORVANE_PICK_FOLDER", fresh.string());
  auto run = run_corvane({"call", "choose_library_dir", R"({"title":"Library"})", "scan_installs",
                          R"({"steamAppIds":[]})"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Each call prints its answer on a line of its own: the settings view comes first and the scan
  // follows after the line break.
  const json view = json::parse(run.out.substr(0, run.out.find('\n')));
  EXPECT_EQ(view["libraryDir"], fresh.string());
  EXPECT_EQ(view["locatedDirs"].size(), 2u);
  // The new library is empty, so both games can only come from the added folders. The scan in the
  // same process already sees the change.
  EXPECT_EQ(json::parse(run.out.substr(run.out.find('\n') + 1))["games"].size(), 2u);
  EXPECT_EQ(log_count("library folder changed; kept 2 game(s) from the old one as added folders\n"),
            1u);

  env_.set("CORVANE_PICK_FOLDER", "");
  // A cancelled pick is no error: the answer is null and the library chosen before stays in the
  // settings.
  auto cancelled = run_corvane({"call", "choose_library_dir", R"({"title":"Library"})"});
  EXPECT_EQ(cancelled.out, "null\n");
  EXPECT_EQ(settings()["libraryDir"], fresh.string());
}

TEST_F(Library, LocateGameAddsAGameFolderOnce) {
  const fs::path game = home() / "Manual" / "Epsilon";
  test::install_game(game, {.product = "LocEpsilon", .variant = "Epsilon"});
  fs::create_directories(home() / "Manual" / "Empty");

  env_.set("CORVANE_PICK_FOLDER", (home() / "Manual" / "Empty").string());
  // This folder exists but holds no game, which has a different key from a path that is not
  // absolute, tried next.
  EXPECT_EQ(run_corvane({"call", "locate_game", R"({"title":"t"})"}).err,
            "error.locate.notAGame\n");
  env_.set("CORVANE_PICK_FOLDER", "relative/folder");
  EXPECT_EQ(run_corvane({"call", "locate_game", R"({"title":"t"})"}).err,
            "error.locate.notLocal\n");

  env_.set("CORVANE_PICK_FOLDER", game.string());
  // Locating the same game again is accepted and answered like the first time. Each call writes
  // its log line, hence the count of 2, but the settings hold the folder once.
  auto run =
      run_corvane({"call", "locate_game", R"({"title":"t"})", "locate_game", R"({"title":"t"})"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json located = json::parse(run.out.substr(0, run.out.find('\n')));
  EXPECT_EQ(located["variant"], "Epsilon");
  EXPECT_EQ(located["running"], false);
  EXPECT_EQ(settings()["locatedDirs"], json({game.string()}));
  EXPECT_EQ(
      log_count(test::native("located game Epsilon 0.0.5.1b in %USERPROFILE%/Manual/Epsilon") +
                "\n"),
      2u);

  env_.set("CORVANE_PICK_FOLDER", "");
  EXPECT_EQ(run_corvane({"call", "locate_game", R"({"title":"t"})"}).out, "null\n");
}

TEST_F(Library, PickedFoldersAreStoredInOneSpellingAndMustBeFolders) {
  const fs::path game = home() / "Manual" / "Eta";
  test::install_game(game, {.product = "PickEta", .variant = "Eta"});
  // The first spelling below goes through this folder and back up; on POSIX such a path resolves
  // only if the folder exists.
  fs::create_directories(home() / "Manual" / "Other");

  // Three spellings of one folder, each picked in its own process. If the text were stored as
  // picked, the settings would end with three entries instead of one.
  for (const fs::path& spelt : {home() / "Manual" / "Other" / ".." / "Eta",
                                fs::path(game.string() + "/"), home() / "Manual" / "." / "Eta"}) {
    env_.set("CORVANE_PICK_FOLDER", spelt.string());
    auto run = run_corvane({"call", "locate_game", R"({"title":"t"})"});
    ASSERT_EQ(run.exit_code, 0) << spelt << ": " << run.err;
  }
  EXPECT_EQ(settings()["locatedDirs"], json({game.string()}));

  const struct {
    fs::path picked;
    const char* detail;
  } refused[] = {
      {game / "PickEta.exe", "is not a folder"},
      {home() / std::string(300, 'x'), ""},  // too long a name: not "not local"
  };
  for (const auto& [picked, detail] : refused) {
    env_.set("CORVANE_PICK_FOLDER", picked.string());
    const auto run = run_corvane({"call", "choose_library_dir", R"({"title":"t"})"});
    EXPECT_TRUE(run.err.starts_with("error.generic|")) << run.err;
    EXPECT_NE(run.err.find(detail), std::string::npos) << run.err;
  }
  // The settings file exists by now, written when the game was located; the refused picks must
  // leave its libraryDir at null.
  EXPECT_EQ(settings()["libraryDir"], nullptr);
}

// In the process itself from here on: the guard and the lists are the inputs.

TEST_F(Library, RecoveryOfEachGameIsWhatTheGuardHoldsForItsFolder) {
  struct Case {
    const char* variant;
    std::string_view activity;  // held by this while the scan runs
    const char* recorded;       // left by a failed recovery
    // Only a recovery, running or failed, is reported. An installation holds the folder too, yet
    // gives no value here.
    std::optional<std::string> recovery;
  };
  const Case cases[] = {
      {"Recovering", activity::recovering, "", "error.play.recovering"},
      {"Installing", activity::installing, "", std::nullopt},
      // The scan's own recovery fails on the journal and records why.
      {"Recorded", {}, "",
       "error.play.recoveryNeeded|disk: the update journal is unreadable (unexpected version "
       "names); nothing was changed"},
      // A key left by an earlier failure goes once the folder is fine.
      {"Repaired", {}, "error.play.recoveryNeeded|disk full", std::nullopt},
      {"Free", {}, "", std::nullopt},
  };
  Guard guard;
  // The claims are kept here so that they still hold while the scan runs. The vector is declared
  // after the guard and is therefore destroyed before it, so no claim outlives the guard it
  // belongs to.
  std::vector<Guard::Claim> held;
  for (const auto& c : cases) {
    const fs::path folder = library() / c.variant;
    test::install_game(folder, {.product = std::string("Guard") + c.variant, .variant = c.variant});
    if (!c.activity.empty()) held.push_back(*guard.claim(folder.string(), c.activity));
    // This claim is a temporary and ends with the statement. What stays in the guard is the
    // recorded key alone, as after a recovery that failed and let go of the folder.
    if (*c.recorded != '\0') guard.claim(folder.string(), activity::recovering)->record(c.recorded);
  }
  // The backup lies beside the game folder under the same name plus ".backup". It is in the
  // library too but adds no game: the scan must list exactly as many as there are cases.
  const fs::path backup = library() / "Recorded.backup";
  fs::create_directories(backup);
  test::write_text(backup / "journal.json",
                   R"({"state":"swapping","to":"1 0","replaced":[],"added":[],"removed":[]})");

  // The scan is called directly because the claims and records live in this guard's memory, which
  // a started executable could not see.
  const ScanAnswer answer = scan_installs(guard, {});
  ASSERT_EQ(answer.games.size(), std::size(cases));
  for (const auto& game : answer.games) {
    // Games are matched to cases by variant, so the test doesn't depend on the order of the list.
    // The check that follows stops it before an unknown variant is dereferenced.
    const auto c = std::ranges::find(cases, game.variant, &Case::variant);
    ASSERT_NE(c, std::end(cases)) << game.variant;
    EXPECT_EQ(game.recovery, c->recovery) << game.variant;
  }
}

TEST_F(Library, FoundGamesLeaveOutWhatTheRegistryCannotMeanOrTheLauncherKnows) {
  const fs::path steam = home() / ".local" / "share" / "Steam";
  fs::create_directories(steam / "steamapps");
  const test::SteamFolder steam_folder(steam);
  const fs::path found = home() / "Found";
  fs::create_directories(found / "Other");
  // The path has a NUL inside. Code that treats it as a C string stops at "Cut", where a real game
  // is installed below, and would offer that one.
  const std::string with_nul = (found / "Cut").string() + std::string(1, '\0') + "x";

  struct Case {
    std::string member;
    std::string folder;  // the game's folder as the registry spells it
    std::string exe;
    bool kept;
  };
  // The two long names mark the limit: with the prefix, 80 letters make 88 characters and are
  // kept, while 81 make 89 and are dropped. "Twice" reaches the folder of "Kept" by another
  // spelling, so it must not give a second offer.
  const Case cases[] = {
      {"variant:Kept", (found / "Kept").string(), "FoundKept.exe", true},
      {"variant:Twice", (found / "Other" / ".." / "Kept").string(), "FoundKept.exe", false},
      {"variant:InSteam", (steam / "steamapps" / "common" / "S").string(), "FoundS.exe", false},
      {"variant:", (found / "Short").string(), "FoundShort.exe", false},
      {"variant:" + std::string(80, 'L'), (found / "Long").string(), "FoundLong.exe", true},
      {"variant:" + std::string(81, 'L'), (found / "Longer").string(), "FoundLonger.exe", false},
      {"variant:Upper", (found / "Upper").string(), "FoundUpper.EXE", false},
      {"variant:Exe2", (found / "Exe2").string(), "FoundExe2.exe2", false},
      {"variant:Nul", with_nul, "FoundNul.exe", false},
      {"variant:Known", (found / "Known").string(), "FoundKnown.exe", false},
      {"variant:Dismissed", (found / "Dismissed").string(), "FoundDismissed.exe", false},
  };
  nlohmann::ordered_json registry = nlohmann::ordered_json::object();
  json expected = json::array();
  for (const auto& c : cases) {
    // Cuts the folder at the NUL so that the game can be created; the registry entry below still
    // gets the full string.
    const fs::path folder = c.folder.substr(0, c.folder.find('\0'));
    const std::string product = fs::path(c.exe).stem().string();
    // The variant in the metadata is the product, such as "FoundKept", while the registry says
    // "Kept". The expected answer uses the former, so the offer must describe the game on disk,
    // not repeat the registry's name.
    test::install_game(folder, {.product = product, .variant = product});
    registry[c.member] = {{"InstallationType", 2},
                          {"ExecutablePath", (fs::path(c.folder) / c.exe).string()}};
    if (c.kept)
      expected.push_back({{"variant", product}, {"label", "0.0.5.1b"}, {"dir", c.folder}});
  }
  test::write_text(home_.save_root() / "ag_registry.json", registry.dump());

  // Known and dismissed folders are spelled differently from the registry, with a trailing slash
  // and with a "." in the middle. Comparing the plain text would offer both again.
  const std::vector<std::string> known{(found / "Known").string() + "/"};
  const std::vector<std::string> dismissed{(found / "." / "Dismissed").string()};
  json listed = json::array();
  for (const auto& game : list_found_games(known, dismissed)) {
    // Writing the answer out and parsing it again turns it into the json type that the expected
    // list uses.
    listed.push_back(json::parse(found_game_json(game).dump()));
  }
  EXPECT_EQ(listed, expected);
}

TEST_F(Library, LongFolderListsAreComparedByKeyNotPairByPair) {
  json added = json::array();
  // None of these folders is created, so each of the 10,000 comes back as a problem, which the
  // count at the end confirms.
  for (int i = 0; i < 10'000; ++i) added.push_back((home() / "Added" / std::to_string(i)).string());
  write_settings({{"locatedDirs", added}});
  json registry = json::object();
#ifdef _WIN32
  // Each entry's folder is looked up, and under Wine every lookup costs about
  // a millisecond: the Windows leg reads fewer.
  constexpr int kRegistryEntries = 2'000;
#else
  constexpr int kRegistryEntries = 20'000;
#endif
  // These entries are well formed but their folders don't exist either, so each has to be compared
  // and looked up and none is offered.
  for (int i = 0; i < kRegistryEntries; ++i) {
    registry["variant:G" + std::to_string(i)] = {
        {"InstallationType", 2},
        {"ExecutablePath", (home() / "Registry" / std::to_string(i) / "G.exe").string()}};
  }
  test::write_text(home_.save_root() / "ag_registry.json", registry.dump());
  const fs::path steam = home() / ".local" / "share" / "Steam";
  // Adds 5,000 Steam library folders as a third long list, against which the registry's folders
  // have to be compared.
  std::string libraries = "\"libraryfolders\"\n{\n";
  for (int i = 0; i < 5'000; ++i) {
    libraries += "\t\"path\"\t\t\"" + (home() / "Libraries" / std::to_string(i)).string() + "\"\n";
  }
  test::write_text(steam / "steamapps" / "libraryfolders.vdf", libraries + "}\n");
  const test::SteamFolder steam_folder(steam);

  // Pair by pair this took many minutes, past the test's time-out; how the
  // scan's time grows with the lists is measured by bench/scan.sh.
  Guard guard;
  const ScanAnswer answer = scan_installs(guard, {});
  EXPECT_EQ(answer.problems.size(), 10'000u);
  EXPECT_TRUE(answer.found.empty());
}

}  // namespace
}  // namespace corvane
