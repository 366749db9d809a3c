// A game folder with its sibling folders in a temporary place, and releases
// to move it between: what the swap, restore and recovery tests share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/isolated_home.h"
#include "support/test_release.h"
#include "update/plan.h"

namespace corvane::update::test_change {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::string>>;
// Every file below a folder, by its "/" path relative to it.
using Tree = std::map<std::string, std::string>;

struct Version {
  Files files;
  GameManifest manifest;
  std::map<std::string, std::string> packs;  // by name, holding every chunk
};

Version version(Files files, const std::string& label);

// An update that replaces, keeps, adds and removes files, turns the folder
// Maps into a file and adds a file two folders deep; and a third release
// that turns Maps back into a folder.
Version old_version();
Version new_version();
Version third_version();
Tree tree_of(const Files& files);

fs::path utf8(std::string_view path);

// Every plain file below `root`, read byte for byte; empty when `root` is missing.
Tree read_tree(const fs::path& root);

// Every folder below `root`, by its "/" path: what read_tree cannot show.
std::vector<std::string> folders_of(const fs::path& root);

// A symbolic link at `link` to `target` (a file or a folder); false where
// this system makes none (Wine reports success and creates nothing).
bool make_link(const fs::path& target, const fs::path& link);

class FolderChange : public ::testing::Test {
 protected:
  FolderChange() = default;
  explicit FolderChange(const fs::path& under) : dir_(under) {}

  void SetUp() override;
  void TearDown() override;

  std::string game() const { return game_.string(); }
  fs::path backup() const { return dir_.path() / "Hollow.backup"; }
  fs::path staging() const { return dir_.path() / "Hollow.update"; }
  std::string log_text() const;

  // Writes the files into the game folder as an install would have left them.
  void install(const Files& files) const;
  // Claims the staging folder and puts the files there as built and checked.
  void stage(const Version& next) const;
  // Stages what `next` needs over what is in the game folder, and plans.
  UpdatePlan stage_and_plan(const Version& next, const GameManifest* old) const;

  test::TempDir dir_;
  fs::path game_ = dir_.path() / "Hollow";
};

}  // namespace corvane::update::test_change

namespace corvane::update::test_change {

// The operations the crash and fault tests interrupt, each from a fresh
// folder: the swap of an update, alone and after building its files in
// staging, the swap of a first install, the restore of a finished update,
// the two discards after it, and the uninstall of a finished update (with
// its backup and staging folder) from a folder that holds the player's files
// too, or nothing else.
enum class Operation {
  Update,
  StagedUpdate,
  FirstInstall,
  Restore,
  DiscardBackup,
  DiscardStaging,
  Uninstall,
  UninstallAll
};
inline constexpr Operation kOperations[] = {
    Operation::Update,        Operation::StagedUpdate,   Operation::FirstInstall,
    Operation::Restore,       Operation::DiscardBackup,  Operation::DiscardStaging,
    Operation::Uninstall,     Operation::UninstallAll};

// Repeating an uninstall is how one that was cut short is finished.
bool removes_game(Operation op);

// The player's saves and notes beside the game's files.
Files player_files();

std::string_view operation_name(Operation op);
// The name without spaces, for parameterised test names.
std::string operation_test_name(const ::testing::TestParamInfo<Operation>& param);

// Where the folder ends after recovery: at the state before the operation,
// after it, or neither (reported as the test's failure).
enum class Settled { Before, After, Failed };

class Interrupted : public FolderChange {
 protected:
  Interrupted();
  void TearDown() override;

  // Everything beside the temporary folder's log goes; then the state the
  // operation starts from is built without faults.
  void prepare(Operation op);
  // True when the operation reported success.
  bool run(Operation op);
  // The error of the last failed run, as its text.
  const std::string& last_error() const { return last_error_; }

  // The game folder before and after the operation.
  Tree before(Operation op) const;
  Tree after(Operation op) const;

  // What finishes a cut-short operation: recovery, or the uninstall again.
  void finish(Operation op);

  // Recovery finishes what was cut short; the folder is exactly one of the
  // two versions, and the next update from there succeeds and is exact. An
  // uninstall run again leaves exactly the player's files and none of ours
  // (After).
  Settled expect_settled(Operation op, const std::string& context);

  // An uninstall cut short keeps the player's files byte for byte and the
  // build description while any other file of the game is left. False
  // after reporting a failure.
  bool expect_player_files_kept(Operation op, const std::string& context) const;

  // Sets the fault plan ("stop:3", "fail-from:2", or empty for none).
  static void set_faults(const std::string& plan);

  // Keeps a copy of every folder the operations touch, and puts it back, so
  // that one crash's state serves many recoveries.
  void save_folders() const;
  void restore_folders() const;

 private:
  // Three files the new release drops, made the player's own after the
  // install: a folder of saves, a link to a file and a link to a folder, both
  // outside the game folder. What the game folder shows of them is kept in
  // `players_` (the linked file reads through its link).
  void make_players_entries();
  Tree with_players(Tree tree, Operation op) const;
  fs::path elsewhere() const { return dir_.path() / "Elsewhere"; }
  std::vector<fs::path> folders() const { return {game_, backup(), staging(), elsewhere()}; }

  void settle(Operation op, bool& at_before);
  void check_player_files_kept(Operation op) const;

  UpdatePlan plan_;
  std::string last_error_;
  Tree players_;
};

}  // namespace corvane::update::test_change
