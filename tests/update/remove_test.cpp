// Removing a game from its folder: the game's files, our sibling folders and
// the folders the game emptied go; the player's files stay, byte for byte.
#include "update/remove.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "update/file_ops.h"
#include "update/folder_change.h"
#include "update/journal.h"
#include "update/owner.h"

namespace corvane::update::test_change {
namespace {

const std::string kDescription = "Hollow_Data/StreamingAssets/Meta/build-metadata.json";

// The program is not first in the manifest and the build description not
// last, so that the order of removal is the removal's own.
Version game_version() {
  Version v = version({{"Data/level1.bin", "level one"},
                       {kDescription, "build 1.0a"},
                       {"Hollow.exe", "the program"},
                       {"Data/Deep/a.bin", "deep"},
                       {"readme.txt", "read me"}},
                      "1.0a");
  v.manifest.exe = "HOLLOW.exe";  // the fold key finds it
  return v;
}

template <class Entries>
std::uint64_t size_of(const Entries& files) {
  std::uint64_t total = 0;
  for (const auto& [path, content] : files) total += content.size();
  return total;
}

class Remove : public FolderChange {
 protected:
  void TearDown() override {
    test::unset_variable(file_ops::kFaultVariable);
    file_ops::reload_faults();
    FolderChange::TearDown();
  }

  void put(const fs::path& file, const std::string& text) const {
    fs::create_directories(file.parent_path());
    test::write_text(file, text);
  }

  const Version game_files_ = game_version();
  const Files saves_ = {{"Saves/1.sav", "one"}, {"Saves/2.sav", "two"}, {"Saves/3.sav", "three"}};
};

TEST_F(Remove, KeepsThePlayersFilesAndTheFolderThatHoldsThem) {
  install(game_files_.files);
  install(saves_);
  // A read-only file is the game's all the same.
  fs::permissions(game_ / "readme.txt", fs::perms::owner_read | fs::perms::group_read);

  auto size = uninstall_size(game(), game_files_.manifest);
  ASSERT_TRUE(size) << size.error().text();
  EXPECT_EQ(size->kept, 3u);
  EXPECT_EQ(size->bytes, size_of(game_files_.files));

  auto removed = remove_game(game(), game_files_.manifest);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_EQ(removed->files, 5u);
  EXPECT_EQ(removed->bytes, size_of(game_files_.files));
  EXPECT_EQ(removed->kept, 3u);
  EXPECT_EQ(read_tree(game_), tree_of(saves_));
  EXPECT_FALSE(fs::exists(game_ / "Data")) << "the folders the game emptied go";
  EXPECT_FALSE(fs::exists(game_ / "Hollow_Data"));
  EXPECT_NE(log_text().find("[corvane_lib::update::remove][INFO] uninstall: 5 of the game's "
                            "files removed (0 MB with the update's folders); 3 other files stay"),
            std::string::npos);
}

TEST_F(Remove, AFolderHoldingOnlyTheGameGoesWithIt) {
  install(game_files_.files);
  fs::create_directories(game_ / "Logs" / "old");  // empty folders hold nothing of the player's

  auto removed = remove_game(game(), game_files_.manifest);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_EQ(removed->kept, 0u);
  EXPECT_FALSE(fs::exists(game_));
  EXPECT_TRUE(fs::exists(dir_.path())) << "nothing above the game folder goes";
}

TEST_F(Remove, AManifestPathThatIsNowAFolderIsLeftAlone) {
  install(game_files_.files);
  fs::remove(game_ / "Data" / "level1.bin");
  put(game_ / "Data" / "level1.bin" / "mine.txt", "the player's");

  auto size = uninstall_size(game(), game_files_.manifest);
  ASSERT_TRUE(size) << size.error().text();
  EXPECT_EQ(size->kept, 1u);
  EXPECT_EQ(size->bytes, size_of(game_files_.files) - std::string("level one").size());

  auto removed = remove_game(game(), game_files_.manifest);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_EQ(removed->files, 4u);
  EXPECT_EQ(removed->kept, 1u);
  EXPECT_EQ(read_tree(game_), (Tree{{"Data/level1.bin/mine.txt", "the player's"}}));
}

// A file that differs from one of the game's in letter case alone is the
// player's wherever the file system keeps the two apart: the prepare counts it
// among the files that stay, as the removal finds it.
TEST_F(Remove, AFileApartFromTheGamesOnlyByLetterCaseIsCountedAsKept) {
  install(game_files_.files);
  put(game_ / "DATA" / "LEVEL1.BIN", "an older release's");
  if (platform::same_entry((game_ / "DATA" / "LEVEL1.BIN").string(),
                           (game_ / "Data" / "level1.bin").string())) {
    GTEST_SKIP() << "this file system ignores letter case";
  }
  auto size = uninstall_size(game(), game_files_.manifest);
  ASSERT_TRUE(size) << size.error().text();
  EXPECT_EQ(size->kept, 1u);
  auto removed = remove_game(game(), game_files_.manifest);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_EQ(removed->kept, size->kept);
}

// The backup counts as ours by its marker or, from before markers, by its
// journal; the staging folder only by its marker.
TEST_F(Remove, SiblingFoldersGoOnlyWhenTheyAreOurs) {
  install(game_files_.files);
  ASSERT_TRUE(claim_backup(game()));
  Journal journal;
  journal.state = JournalState::Swapped;
  journal.from = "0.9a";
  journal.to = "1.0a";
  ASSERT_TRUE(write_journal(game(), journal));
  fs::remove(backup() / kMarkerName);  // written before markers existed
  put(backup() / "files" / "Hollow.exe", "the previous program");
  put(staging() / "notes.txt", "the player's folder of the same name");
  const std::uint64_t backup_size = size_of(read_tree(backup()));

  auto size = uninstall_size(game(), game_files_.manifest);
  ASSERT_TRUE(size) << size.error().text();
  EXPECT_EQ(size->bytes, size_of(game_files_.files) + backup_size);

  auto removed = remove_game(game(), game_files_.manifest);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_EQ(removed->bytes, size_of(game_files_.files) + backup_size);
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_FALSE(fs::exists(game_));
  EXPECT_EQ(read_tree(staging()), (Tree{{"notes.txt", "the player's folder of the same name"}}));

  // A staging folder with our marker goes, whatever it holds.
  fs::remove_all(staging());
  install(game_files_.files);
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, {}));
  put(staging() / "partial" / "Data" / "level2.bin", "half");
  auto again = remove_game(game(), game_files_.manifest);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(Remove, StopsAtTheFirstFileThatCannotBeRemoved) {
  install(game_files_.files);
  // The second deletion fails, as a file held open by another program would.
  test::set_variable(file_ops::kFaultVariable, "fail:2");
  file_ops::reload_faults();

  auto removed = remove_game(game(), game_files_.manifest);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, UpdateErrorKind::Disk);
  EXPECT_EQ(removed.error().message,
            path_in(game(), "Data/level1.bin") +
                " couldn't be removed (injected I/O error); 1 of the game's files are gone, the "
                "rest is still there");
  EXPECT_FALSE(fs::exists(game_ / "Hollow.exe")) << "the program goes first";
  EXPECT_TRUE(fs::exists(game_ / kDescription)) << "the build description goes last";
  EXPECT_EQ(read_tree(game_).size(), 4u);

  test::unset_variable(file_ops::kFaultVariable);
  file_ops::reload_faults();
  auto again = remove_game(game(), game_files_.manifest);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->files, 4u);
  EXPECT_FALSE(fs::exists(game_));
}

TEST_F(Remove, AnInterruptedChangeIsFinishedFirst) {
  install(game_files_.files);
  ASSERT_TRUE(claim_backup(game()));
  Journal journal;
  journal.to = "1.0a";
  ASSERT_TRUE(write_journal(game(), journal));

  auto removed = remove_game(game(), game_files_.manifest);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, UpdateErrorKind::Swap);
  EXPECT_EQ(removed.error().message,
            "an update or restore was cut short in this folder; it is finished first");
  EXPECT_EQ(read_tree(game_), tree_of(game_files_.files));
}

TEST_F(Remove, RefusesALinkBeforeAnythingGoes) {
  install(game_files_.files);
  const fs::path elsewhere = dir_.path() / "elsewhere";
  put(elsewhere / "level1.bin", "not the game's");
  put(elsewhere / "Deep" / "a.bin", "not the game's either");
  fs::remove_all(game_ / "Data");
  std::error_code ec;
  fs::create_directory_symlink(elsewhere, game_ / "Data", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here (Wine)";

  auto removed = remove_game(game(), game_files_.manifest);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, UpdateErrorKind::InTheWay);
  EXPECT_EQ(removed.error().message,
            path_in(game(), "Data") + " is a link or junction; the update never follows one");
  EXPECT_TRUE(fs::exists(game_ / "Hollow.exe"));
  EXPECT_EQ(read_tree(elsewhere).size(), 2u);
}

}  // namespace
}  // namespace corvane::update::test_change
