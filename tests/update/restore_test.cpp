// Restoring the previous version and recovering interrupted changes: what a
// player's restore refuses before anything moves, and how the guard answers
// and records recovery.
#include "update/restore.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "update/file_ops.h"
#include "update/folder_change.h"
#include "update/owner.h"
#include "update/recovery.h"
#include "update/swap.h"

namespace corvane::update {
namespace {

using namespace test_change;

class Restore : public FolderChange {
 protected:
  // The update of the shared releases, swapped and kept restorable.
  void update() {
    install(old_.files);
    auto swapped =
        swap_in(game(), next_.manifest, &old_.manifest, stage_and_plan(next_, &old_.manifest));
    ASSERT_TRUE(swapped) << swapped.error().text();
  }
  // As if the launcher had stopped just before the swap's last journal write.
  void cut_short() {
    update();
    auto journal = read_journal(game());
    ASSERT_TRUE(journal && *journal);
    (*journal)->state = JournalState::Swapping;
    ASSERT_TRUE(write_journal(game(), **journal));
  }

  const Version old_ = old_version();
  const Version next_ = new_version();
  Guard guard_;
};

TEST_F(Restore, RefusesAndChangesNothingWhenItCannotFinish) {
  update();
  // The player has since made a file where a removed one goes back.
  test::write_text(game_ / "Data" / "old.bin", "mine");
  auto refused = restore_from_backup(game());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, UpdateErrorKind::InTheWay);
  EXPECT_EQ(refused.error().message,
            "files that aren't the game's are where the previous version's files go back: "
            "[\"Data/old.bin\"]");
  EXPECT_EQ(previous_label(game()), "1.0a");
  fs::remove(game_ / "Data" / "old.bin");

  fs::remove(backup() / "files" / "Maps" / "north.map");
  const Tree before = read_tree(game_);
  auto incomplete = restore_from_backup(game());
  ASSERT_FALSE(incomplete);
  EXPECT_EQ(incomplete.error().message,
            "the backup of the previous version is incomplete (Maps/north.map is missing); it "
            "can't be restored");
  EXPECT_EQ(read_tree(game_), before);
  EXPECT_EQ(previous_label(game()), "1.0a");
}

// Where the new version's files leave and the old ones return, anything but
// the new version's plain file (a folder of the player's, even an empty one,
// a link at the path or above it) refuses the restore before the journal
// changes: a restore cut short there would stay half done, and recovery would
// repeat it for ever.
TEST_F(Restore, RefusesEntriesOfThePlayersAtTheNewVersionsPaths) {
  const fs::path elsewhere = dir_.path() / "Elsewhere";
  const struct {
    const char* name;
    bool link;
    std::string listed;
  } cases[] = {
      {"folder at a replaced path", false, "Hollow.exe"},
      {"empty folder at a removed path", false, "Data/old.bin"},
      {"link at a replaced path", true, "Hollow.exe"},
      {"link at an added path", true, "Data/level2.bin"},
      {"linked folder above an added path", true, "Sounds/deep/ping.wav"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    for (const fs::path& folder : {game_, backup(), staging(), elsewhere}) fs::remove_all(folder);
    update();
    fs::create_directories(elsewhere);
    bool made = true;
    switch (i) {
      case 0:
        fs::remove(game_ / "Hollow.exe");
        test::write_text(game_ / "Hollow.exe" / "mine.txt", "mine");
        break;
      case 1:
        fs::create_directories(game_ / "Data" / "old.bin" / "saves");
        break;
      case 2:
        test::write_text(elsewhere / "tool.exe", "mine");
        fs::remove(game_ / "Hollow.exe");
        made = make_link(elsewhere / "tool.exe", game_ / "Hollow.exe");
        break;
      case 3:
        test::write_text(elsewhere / "level2.bin", "mine");
        fs::remove(game_ / "Data" / "level2.bin");
        made = make_link(elsewhere / "level2.bin", game_ / "Data" / "level2.bin");
        break;
      case 4:
        fs::rename(game_ / "Sounds", elsewhere / "Sounds");
        made = make_link(elsewhere / "Sounds", game_ / "Sounds");
        break;
    }
    if (!made) {
      if (cases[i].link) continue;  // no symbolic links here (Wine)
      FAIL() << "the case could not be made";
    }
    const Tree before = read_tree(game_);
    const auto folders = folders_of(game_);
    const Tree outside = read_tree(elsewhere);
    auto refused = restore_from_backup(game());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, UpdateErrorKind::InTheWay);
    EXPECT_EQ(refused.error().message,
              "files that aren't the game's are where the previous version's files go back: [\"" +
                  cases[i].listed + "\"]");
    EXPECT_EQ(previous_label(game()), "1.0a") << "the journal still says swapped";
    EXPECT_FALSE(needs_recovery(game()));
    EXPECT_EQ(read_tree(game_), before);
    EXPECT_EQ(folders_of(game_), folders);
    EXPECT_EQ(read_tree(elsewhere), outside);
  }
}

TEST_F(Restore, FinishesAFirstInstallCutShortToAnEmptyFolder) {
  auto swapped = swap_in(game(), next_.manifest, nullptr, stage_and_plan(next_, nullptr));
  ASSERT_TRUE(swapped);
  ASSERT_TRUE(claim_folder(game(), Purpose::Backup, {}));
  Journal journal = *swapped;
  journal.state = JournalState::Swapping;
  ASSERT_TRUE(write_journal(game(), journal));
  ASSERT_TRUE(needs_recovery(game()));
  auto finished = finish_interrupted(game());
  ASSERT_TRUE(finished && *finished);
  EXPECT_TRUE(read_tree(game_).empty());
  EXPECT_EQ(read_tree(staging() / "files"), tree_of(next_.files));
  EXPECT_NE(log_text().find("update: restored the empty folder (undid the update to 1.1a)"),
            std::string::npos);
}

TEST_F(Restore, AnInterruptedSwapSendsWhatMovedInBackToStaging) {
  // Three added files; the launcher stopped after moving the second one in.
  install({{"Hollow.exe", "exe"}});
  ASSERT_TRUE(claim_folder(game(), Purpose::Backup, {}));
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, {}));
  ASSERT_TRUE(write_journal(game(), {JournalState::Swapping,
                                     "1.0a",
                                     "1.1a",
                                     {},
                                     {"Maps/a/one.map", "Maps/b/two.map", "Maps/c/three.map"},
                                     {}}));
  install({{"Maps/a/one.map", "1"}, {"Maps/b/two.map", "2"}});
  fs::create_directories(staging() / "files" / "Maps" / "c");
  test::write_text(staging() / "files" / "Maps" / "c" / "three.map", "3");

  auto finished = finish_interrupted(game());
  ASSERT_TRUE(finished && *finished) << (finished ? "" : finished.error().text());
  EXPECT_EQ(read_tree(game_), (Tree{{"Hollow.exe", "exe"}}));
  EXPECT_FALSE(fs::exists(game_ / "Maps")) << "the folders they left behind go too";
  EXPECT_EQ(read_tree(staging() / "files"),
            (Tree{{"Maps/a/one.map", "1"}, {"Maps/b/two.map", "2"}, {"Maps/c/three.map", "3"}}));
  EXPECT_FALSE(fs::exists(backup()));
}

// A power cut between the flushes of a move's two folders leaves the file
// under both names: the new level also still staged, the old one also still
// in the game. Each is the same file once; the other copy goes.
TEST_F(Restore, AFileLeftUnderBothNamesIsPutBackOnce) {
  cut_short();
  fs::create_directories(staging() / "files" / "Data");
  fs::copy_file(game_ / "Data" / "level2.bin", staging() / "files" / "Data" / "level2.bin");
  fs::copy_file(backup() / "files" / "Data" / "old.bin", game_ / "Data" / "old.bin");

  auto finished = finish_interrupted(game());
  ASSERT_TRUE(finished && *finished) << (finished ? "" : finished.error().text());
  EXPECT_EQ(read_tree(game_), tree_of(old_.files));
  EXPECT_EQ(test::read_text(staging() / "files" / "Data" / "level2.bin"), "level two");
  EXPECT_FALSE(fs::exists(backup()));
}

// A stopped later update left staging with a file where a folder of the new
// version's files must go: the restore must not stop half-way for it.
TEST_F(Restore, FinishesWhenStagingLeftoversBlockTheWayBack) {
  update();
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, {}));
  fs::create_directories(staging() / "files");
  test::write_text(staging() / "files" / "Sounds", "a file of a later release");
  auto restored = restore_from_backup(game());
  ASSERT_TRUE(restored && *restored) << (restored ? "" : restored.error().text());
  EXPECT_EQ(read_tree(game_), tree_of(old_.files));
  EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(Restore, DeletesANewFileStagedAgainEvenWhenTheGameMadeItReadOnly) {
  update();
  // A later run staged the new release again, so the restore deletes the
  // copies in the folder instead of moving them back to staging.
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, {}));
  for (const char* path : {"Hollow.exe", "Data/level2.bin"}) {
    const fs::path staged = staging() / "files" / path;
    fs::create_directories(staged.parent_path());
    test::write_text(staged, test::read_text(game_ / path));
    fs::permissions(game_ / path, fs::perms::owner_read | fs::perms::group_read);
  }
  auto restored = restore_from_backup(game());
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(read_tree(game_), tree_of(old_.files));
}

TEST_F(Restore, EnsureRecoveredAnswersForWhoeverHoldsTheFolder) {
  cut_short();
  {
    auto held = guard_.claim(game(), activity::recovering);
    ASSERT_TRUE(held);
    EXPECT_EQ(ensure_recovered(guard_, game()), "error.play.recovering");
  }
  {
    auto held = guard_.claim(game(), activity::installing);
    ASSERT_TRUE(held);
    EXPECT_EQ(ensure_recovered(guard_, game()), "error.play.updating");
  }
  EXPECT_EQ(ensure_recovered(guard_, game()), std::nullopt);
  EXPECT_EQ(read_tree(game_), tree_of(old_.files));
  EXPECT_FALSE(guard_.look(game()));
  EXPECT_NE(log_text().find("recovery: an interrupted change to 1.1a was finished in "),
            std::string::npos);
}

TEST_F(Restore, AFailedRecoveryStaysRecordedUntilTheFolderIsFine) {
  fs::create_directories(backup());
  test::write_text(backup() / "journal.json", "{\"state\":");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto key = ensure_recovered(guard_, game());
    ASSERT_TRUE(key);
    EXPECT_TRUE(
        key->starts_with("error.play.recoveryNeeded|disk: the update journal is unreadable ("))
        << *key;
    auto entry = guard_.look(game());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->recorded_key, *key);
  }
  fs::remove(backup() / "journal.json");
  EXPECT_EQ(ensure_recovered(guard_, game()), std::nullopt);
  EXPECT_FALSE(guard_.look(game())) << "the recorded key is cleared";
}

TEST_F(Restore, StartUpRecoversInTheBackground) {
  cut_short();
  const std::string other = (dir_.path() / "Other").string();
  recover_at_start(guard_, {game(), other});
  wait_for_recovery_at_start();
  EXPECT_EQ(read_tree(game_), tree_of(old_.files));
  EXPECT_FALSE(guard_.look(game()));
  EXPECT_NE(log_text().find("start-up: 1 folder(s) to recover"), std::string::npos);
}

TEST_F(Restore, RestorePreviousAnswersTheCommandsKeys) {
  const auto closed = [] { return Running::No; };
  EXPECT_EQ(restore_previous(guard_, game(), closed), "error.restore.unavailable");
  update();
  EXPECT_EQ(restore_previous(guard_, game(), [] { return Running::Yes; }), "error.play.running");
  EXPECT_EQ(read_tree(game_), tree_of(next_.files));
  EXPECT_EQ(restore_previous(guard_, game(), closed), std::nullopt);
  EXPECT_EQ(read_tree(game_), tree_of(old_.files));
  EXPECT_FALSE(guard_.look(game()));
}

TEST_F(Restore, TheBackupGoesOnceTheNewVersionHasStarted) {
  update();
  {
    auto busy = guard_.claim(game(), activity::installing);
    ASSERT_TRUE(busy);
    discard_after_start(guard_, game());
    EXPECT_EQ(previous_label(game()), "1.0a") << "a busy folder is left alone";
  }
  discard_after_start(guard_, game());
  EXPECT_FALSE(previous_label(game()));
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_EQ(read_tree(game_), tree_of(next_.files));
  EXPECT_NE(log_text().find("the updated version has started; removed the previous version's "
                            "backup"),
            std::string::npos);
}

// The launcher's own start: an install cut short in a folder the settings
// name is finished before any command needs it.
TEST_F(Restore, TheLauncherFinishesInterruptedChangesAtStartUp) {
  test::IsolatedHome home;
  cut_short();
  fs::create_directories(home.settings_file().parent_path());
  test::write_text(home.settings_file(), nlohmann::json{{"pendingInstalls", {game()}}}.dump());
  const auto run = test::run_corvane({"call", "get_settings"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_tree(game_), tree_of(old_.files));
  const std::string log = test::read_text(home.log_file());
  EXPECT_NE(log.find("start-up: 1 folder(s) to recover"), std::string::npos) << log;
  EXPECT_NE(log.find("recovery: an interrupted change to 1.1a was finished in "),
            std::string::npos);
}

// A launcher started with a cut plan keeps the power cut's record from its
// first operation on. Its start-up recovery, ended at its second step, keeps
// its first move when stopped; cut before that move's flushes, it leaves
// every folder as it found them. The next start then finishes.
TEST_F(Restore, ALauncherStartedWithACutPlanLosesWhatItHadNotFlushed) {
  test::IsolatedHome home;
  for (const std::string ending : {"stop", "cut"}) {
    for (const fs::path& folder : {game_, backup(), staging()}) fs::remove_all(folder);
    cut_short();
    const Tree in_game = read_tree(game_);
    const Tree staged = read_tree(staging());
    fs::create_directories(home.settings_file().parent_path());
    test::write_text(home.settings_file(), nlohmann::json{{"pendingInstalls", {game()}}}.dump());
    test::ScopedEnvironment env;
    env.set(file_ops::kFaultVariable, ending + ":2");
    const auto run = test::run_corvane({"call", "get_settings"});
    ASSERT_EQ(run.exit_code, file_ops::kStopExitCode) << ending << ": " << run.err;
    const bool as_found = read_tree(game_) == in_game && read_tree(staging()) == staged;
    EXPECT_EQ(as_found, ending == "cut") << ending;
  }
  ASSERT_EQ(test::run_corvane({"call", "get_settings"}).exit_code, 0);
  EXPECT_EQ(read_tree(game_), tree_of(old_.files));
}

}  // namespace
}  // namespace corvane::update
