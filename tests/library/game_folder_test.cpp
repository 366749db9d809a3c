/*
 * Checks how a folder on disk is recognised as a game and how the launcher's registry text is
 * turned into a list of game folders. The first test writes small metadata files into temporary
 * folders and compares the kind, version and health that come back, then repeats this with a
 * missing folder and a complete game. The second test needs no files: it passes one JSON text with
 * good and bad entries and compares the whole resulting list, so an extra, lost or reordered
 * folder fails it.
 */
#include "library/game_folder.h"

#include <gtest/gtest.h>

#include "library/found_games.h"
#include "platform/path.h"
#include "support/isolated_home.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(Recognise, BuildInformationDecides) {
  struct Case {
    const char* name;
    // The suffix is matched with its case: "Game_data" is no game. The part before it may be
    // empty, so "_Data" alone still counts.
    const char* data_folder;
    std::string metadata;
    bool game;
    const char* version;
  } cases[] = {
      {"plain", "Game_Data", R"({"Variant":"V","NumericVersion":"1.2.","DisplayLabel":"x"})", true,
       "1.2"},
      {"label when no number", "Game_Data",
       R"({"Variant":"V","NumericVersion":"","DisplayLabel":"0.0.5.1e"})", true, "0.0.5.1"},
      {"only the variant", "Game_Data", R"({"Variant":"V"})", true, ""},
      {"byte-order mark", "Game_Data", "\xEF\xBB\xBF{\"Variant\":\"V\",\"DisplayLabel\":\"0.3b\"}",
       true, "0.3"},
      {"empty variant", "Game_Data", R"({"Variant":""})", false, ""},
      {"no variant", "Game_Data", R"({"DisplayLabel":"1"})", false, ""},
      {"variant not a string", "Game_Data", R"({"Variant":3})", false, ""},
      {"repeated member", "Game_Data", R"({"Variant":"V","Variant":"W"})", false, ""},
      {"garbage", "Game_Data", "{\"Variant\":", false, ""},
      {"lower-case suffix", "Game_data", R"({"Variant":"V"})", false, ""},
      {"empty product", "_Data", R"({"Variant":"V"})", true, ""},
  };
  for (const auto& c : cases) {
    // Each row gets its own folder, because a data folder left by an earlier row could make a
    // later one count as a game.
    test::TempDir dir;
    test::write_text(
        dir.path() / c.data_folder / "StreamingAssets" / "Meta" / "build-metadata.json",
        c.metadata);
    const auto result = recognise(dir.str(), GameSource::Launcher);
    EXPECT_EQ(result.kind, c.game ? Recognition::Game : Recognition::NoGame) << c.name;
    if (!c.game) continue;
    EXPECT_EQ(result.game.variant, "V") << c.name;
    EXPECT_EQ(result.game.version, c.version) << c.name;
    // The rows write metadata but no executable, so a recognised game is reported as lacking it;
    // that does not stop recognition.
    EXPECT_EQ(result.game.health, GameHealth::ExeMissing) << c.name;
    EXPECT_EQ(result.game.dir, dir.str());
  }

  test::TempDir dir;
  // A folder that does not exist has a result of its own, apart from a readable folder without a
  // game.
  EXPECT_EQ(recognise((dir.path() / "missing").string(), GameSource::Launcher).kind,
            Recognition::CannotList);
  // Product and variant differ here on purpose of the last check: the executable's stem must be
  // "RecOmicron", the product, and not "Omicron". The source is whatever the caller passed.
  test::install_game(dir.path(), {.product = "RecOmicron", .variant = "Omicron"});
  const auto game = recognise(dir.str(), GameSource::Steam);
  ASSERT_EQ(game.kind, Recognition::Game);
  EXPECT_EQ(game.game.health, GameHealth::Ok);
  EXPECT_EQ(game.game.source, GameSource::Steam);
  EXPECT_EQ(executable_stem(game.game), "RecOmicron");
}

TEST(Registry, OnlyStandaloneEntriesWithAnAbsoluteExecutableCount) {
  // An absolute root in the platform's form; "/games" alone is not one on Windows.
#ifdef _WIN32
  const std::string root = "C:/games";
#else
  const std::string root = "/games";
#endif
  // This name is accepted and gives the folder /l. The same name with one more x, 89 characters,
  // is dropped, so /m is absent from the expected list.
  const std::string long_name = "variant:" + std::string(80, 'x');  // 88 characters
  const std::string text = R"({
    "variant:A": {"InstallationType": "Standalone", "ExecutablePath": " )" +
                           root + R"(/a/A.exe "},
    "variant:B": {"InstallationType": 2, "ExecutablePath": ")" +
                           root + R"(/b/B.exe"},
    "variant:C": {"InstallationType": 2, "ExecutablePath": "games/c/C.exe"},
    "variant:D": {"InstallationType": 2, "ExecutablePath": ")" +
                           root + R"(/d/D.txt"},
    "variant:E": {"InstallationType": 1, "ExecutablePath": ")" +
                           root + R"(/e/E.exe"},
    "variant:F": {"InstallationType": "standalone", "ExecutablePath": ")" +
                           root + R"(/f/F.exe"},
    "variant:": {"InstallationType": 2, "ExecutablePath": ")" +
                           root + R"(/g/G.exe"},
    "other:H": {"InstallationType": 2, "ExecutablePath": ")" +
                           root + R"(/h/H.exe"},
    "variant:I": {"InstallationType": 2, "ExecutablePath": ")" +
                           root + R"(/a/Other.exe"},
    "variant:J": {"InstallationType": 2},
    "variant:K": {"InstallationType": 2, "ExecutablePath": ")" +
                           root + R"(/k/K.EXE"},
    ")" + long_name + R"(": {"InstallationType": 2, "ExecutablePath": ")" +
                           root + R"(/l/L.exe"},
    ")" + long_name + R"(x": {"InstallationType": 2, "ExecutablePath": ")" +
                           root + R"(/m/M.exe"},
    "variant:Ünï": {"InstallationType": 2, "ExecutablePath": ")" +
                           root + R"(/n/N.exe"}
  })";
  // Folders come back in the one spelling the launcher stores.
  EXPECT_EQ(registry_folders(text),
            (std::vector<std::string>{platform::normal_path(root + "/a"),
                                      platform::normal_path(root + "/b"),
                                      platform::normal_path(root + "/l"),
                                      platform::normal_path(root + "/n")}));
  // Text that is cut short, an array instead of an object, and a repeated member each give an
  // empty list, not an error.
  EXPECT_TRUE(registry_folders("{").empty());
  EXPECT_TRUE(registry_folders("[1,2]").empty());
  EXPECT_TRUE(registry_folders(R"({"variant:A":{},"variant:A":{}})").empty());
}

}  // namespace
}  // namespace corvane
