// Opening folders for the player, with a recording program standing in for
// the file manager.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::run_corvane;

class OpenFolders : public ::testing::Test {
 protected:
  test::ScopedEnvironment env_;  // put back when the test ends
  void SetUp() override {
    env_.set("CORVANE_OPEN_WITH", test::recording_opener(home(), record()).string());
  }
  fs::path home() const { return home_.home(); }
  fs::path record() const { return home() / "opened.txt"; }
  fs::path save_root() const { return home_.save_root(); }

  // The opener is not waited for; give it time to write.
  std::string opened() const {
    for (int i = 0; i < 100 && !fs::exists(record()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return test::read_text(record());
  }

  test::IsolatedHome home_;
};

TEST_F(OpenFolders, SaveFolderNamesThatCouldLeaveTheSaveRootAreUnknown) {
  fs::create_directories(save_root() / "Ok");
  const std::string cases[] = {"..", ".", "", "a\\b", "a/b", "C:", std::string(201, 'x')};
  for (const auto& name : cases) {
    auto run = run_corvane({"call", "open_save_folder", json({{"name", name}}).dump()});
    EXPECT_EQ(run.err, "error.folder.unknown\n") << name;
  }
  EXPECT_EQ(run_corvane({"call", "open_save_folder", R"({"name":"Missing"})"}).err,
            "error.folder.gone\n");
  EXPECT_FALSE(fs::exists(record())) << "nothing was opened";

  // The opener appends in order: a refused name that was opened all the same,
  // however slowly, would stand in the record before this one.
  fs::create_directories(save_root() / std::string(200, 'y'));
  auto longest =
      run_corvane({"call", "open_save_folder", json({{"name", std::string(200, 'y')}}).dump()});
  ASSERT_EQ(longest.exit_code, 0) << longest.err;
  EXPECT_EQ(opened(), (save_root() / std::string(200, 'y')).string() + "\n");
}

TEST_F(OpenFolders, OnlyKnownGameFoldersThatStillExistOpen) {
  const fs::path library = home() / "Games" / "Ashgrove";
  fs::create_directories(library / "Anything");
  fs::create_directories(home() / "Outside");
  test::write_text(home_.settings_file(),
                   json({{"locatedDirs", {(home() / "Deleted").string()}}}).dump());

  EXPECT_EQ(
      run_corvane({"call", "open_folder", json({{"dir", (home() / "Outside").string()}}).dump()})
          .err,
      "error.folder.unknown\n");
  EXPECT_EQ(
      run_corvane({"call", "open_folder", json({{"dir", (home() / "Deleted").string()}}).dump()})
          .err,
      "error.folder.gone\n");
  auto run =
      run_corvane({"call", "open_folder", json({{"dir", (library / "Anything").string()}}).dump()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(opened(), (library / "Anything").string() + "\n");
}

// Handed a file, the file manager runs the file's default action (an .exe
// would start); a link may lead anywhere.
TEST_F(OpenFolders, OnlyARealFolderIsHandedToTheFileManager) {
  const fs::path library = home() / "Games" / "Ashgrove";
  test::write_text(library / "Game.exe", "MZ");
  test::write_text(save_root() / "Game.exe", "MZ");
  fs::create_directories(home() / "Elsewhere");
  std::error_code no_links;
  fs::create_directory_symlink(home() / "Elsewhere", save_root() / "Linked", no_links);

  struct Case {
    const char* command;
    json args;
    bool needs_link;
  } cases[] = {
      {"open_folder", {{"dir", (library / "Game.exe").string()}}, false},
      {"open_save_folder", {{"name", "Game.exe"}}, false},
      {"open_save_folder", {{"name", "Linked"}}, true},
  };
  for (const auto& c : cases) {
    if (c.needs_link && no_links) continue;  // Wine makes no links
    auto run = run_corvane({"call", c.command, c.args.dump()});
    EXPECT_EQ(run.err, "error.folder.gone\n") << c.command << " " << c.args.dump();
  }
  EXPECT_FALSE(fs::exists(record())) << "nothing was opened";
  // One allowed open last: a refused one that slipped through would be in the record too.
  ASSERT_EQ(run_corvane({"call", "open_log_folder"}).exit_code, 0);
  EXPECT_EQ(opened(), home_.log_file().parent_path().string() + "\n") << "nothing else was opened";
}

TEST_F(OpenFolders, LogFolderIsCreatedAndOpened) {
  const fs::path logs = home_.log_file().parent_path();
  auto run = run_corvane({"call", "open_log_folder"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::is_directory(logs));
  EXPECT_EQ(opened(), logs.string() + "\n");
}

TEST_F(OpenFolders, AnOpenerThatCannotStartIsReported) {
  env_.set("CORVANE_OPEN_WITH", (home() / "no-such-program").string());
  auto run = run_corvane({"call", "open_log_folder"});
  EXPECT_TRUE(run.err.starts_with("error.folder.openFailed|")) << run.err;
  EXPECT_EQ(run.err.find(home().string()), std::string::npos) << "profile masked: " << run.err;
}

}  // namespace
}  // namespace corvane
