// Scanners, the search indexer and sync clients hold a file for a moment
// without sharing deletion. The engine's moves and deletions wait such a
// hold out, and a hold that lasts fails cleanly and loses nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/rename_blocker.h"
#include "update/file_ops.h"
#include "update/folder_change.h"
#include "update/remove.h"
#include "update/restore.h"
#include "update/swap.h"

namespace corvane::update {
namespace {

using namespace test_change;
using namespace std::chrono_literals;

// Holds the file at `target` from the moment the engine is about to `op`
// it, as a scanner that opened it just then would: for `brief` holds about
// 300 ms, otherwise until release().
class HoldAtStep {
 public:
  HoldAtStep(std::string op, const fs::path& target, bool brief)
      : op_(std::move(op)), target_(target.generic_string()), brief_(brief) {
    file_ops::set_operation_hook([this](std::string_view step, const std::string& path) {
      if (hold_ || step != op_ || fs::path(path).generic_string() != target_) return;
      hold_ = std::make_unique<test::RenameBlocker>(fs::path(path));
      if (!brief_) return;
      let_go_ = std::thread([this] {
        std::this_thread::sleep_for(300ms);
        hold_->release();
      });
    });
  }
  ~HoldAtStep() { release(); }

  void release() {
    file_ops::set_operation_hook({});
    if (let_go_.joinable()) let_go_.join();
    if (hold_) hold_->release();
  }
  bool met() const { return hold_ != nullptr; }

 private:
  std::string op_;
  std::string target_;
  bool brief_;
  std::unique_ptr<test::RenameBlocker> hold_;
  std::thread let_go_;
};

enum class Change { Update, Restore, Uninstall };

struct HeldCase {
  const char* name;
  Change change;
  const char* op;
  // Where the held file is, below the test's folder.
  const char* file;
};

constexpr HeldCase kBriefHolds[] = {
    {"StagedFileMovingIn", Change::Update, "rename", "Hollow.update/files/Data/level2.bin"},
    {"OldFileMovingToTheBackup", Change::Update, "rename", "Hollow/Hollow.exe"},
    {"OldFileMovingBackOnRestore", Change::Restore, "rename", "Hollow.backup/files/Hollow.exe"},
    {"FileDeletedByTheUninstall", Change::Uninstall, "delete", "Hollow/Data/level1.bin"},
};

class HeldFiles : public FolderChange, public ::testing::WithParamInterface<HeldCase> {
 protected:
  std::expected<void, UpdateError> update(const Version& old, const Version& next) {
    const UpdatePlan plan = stage_and_plan(next, &old.manifest);
    auto swapped = swap_in(game(), next.manifest, &old.manifest, plan);
    if (!swapped) return std::unexpected(swapped.error());
    return {};
  }
};

std::string case_name(const ::testing::TestParamInfo<HeldCase>& param) {
  return param.param.name;
}

// The hold meets the one step it names, in whichever change comes to it.
TEST_P(HeldFiles, ABriefHoldIsWaitedOut) {
  const HeldCase& held = GetParam();
  const Version old = old_version();
  const Version next = new_version();
  install(old.files);
  HoldAtStep hold(held.op, dir_.path() / held.file, true);
  std::expected<void, UpdateError> done;
  Tree expected;
  switch (held.change) {
    case Change::Update:
      done = update(old, next);
      expected = tree_of(next.files);
      break;
    case Change::Restore:
      done = update(old, next);
      if (done) {
        auto restored = restore_from_backup(game());
        if (!restored) done = std::unexpected(restored.error());
      }
      expected = tree_of(old.files);
      break;
    case Change::Uninstall:
      if (auto removed = remove_game(game(), old.manifest); !removed) {
        done = std::unexpected(removed.error());
      }
      break;
  }
  hold.release();
  EXPECT_TRUE(hold.met());
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(read_tree(game_), expected);
}

INSTANTIATE_TEST_SUITE_P(WindowsScanners, HeldFiles, ::testing::ValuesIn(kBriefHolds), case_name);

// Held past the waits, the update fails, the folder is exactly the old
// version, and the next update, with the file let go, goes through.
TEST_F(HeldFiles, AHoldThatLastsFailsTheUpdateAndLosesNothing) {
  const Version old = old_version();
  const Version next = new_version();
  install(old.files);
  {
    HoldAtStep hold("rename", game_ / "Hollow.exe", false);
    auto updated = update(old, next);
    hold.release();
    EXPECT_TRUE(hold.met());
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().kind, UpdateErrorKind::Swap) << updated.error().text();
  }
  EXPECT_EQ(read_tree(game_), tree_of(old.files));
  EXPECT_FALSE(needs_recovery(game()));

  auto again = update(old, next);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(read_tree(game_), tree_of(next.files));
}

}  // namespace
}  // namespace corvane::update
