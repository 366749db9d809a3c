// Every disk operation of the swap, the restore, the discards and the
// uninstall failed in turn, once and from then on: the caller hears of the
// failure, and the game folder is exactly the old version or exactly the new
// one, from which the next update succeeds; an uninstall keeps the player's
// files and finishes when run again.
#include <gtest/gtest.h>

#include <iostream>

#include "update/file_ops.h"
#include "update/folder_change.h"

namespace corvane::update::test_change {
namespace {

constexpr std::uint64_t kMostPoints = 500;

class IoFailure : public Interrupted, public ::testing::WithParamInterface<Operation> {};

TEST_P(IoFailure, LeavesOneWholeVersionAndTellsTheCaller) {
  const Operation op = GetParam();
  for (const std::string mode : {"fail", "fail-from"}) {
    std::uint64_t points = 0;
    std::uint64_t reported = 0;
    for (std::uint64_t k = 1; k <= kMostPoints; ++k) {
      const std::string context =
          std::string(operation_name(op)) + ", " + mode + ":" + std::to_string(k);
      prepare(op);
      if (HasFatalFailure()) return;
      set_faults(mode + ":" + std::to_string(k));
      const bool succeeded = run(op);
      const std::uint64_t counted = file_ops::operations_counted();
      set_faults("");
      if (counted < k) {
        ASSERT_TRUE(succeeded) << context << ": " << last_error();
        ASSERT_EQ(read_tree(game_), after(op)) << context;
        break;
      }
      ++points;
      if (succeeded) {
        // Only clean-up steps may fail unheard, and only after the work is done.
        ASSERT_EQ(read_tree(game_), after(op)) << context;
      } else {
        ++reported;
        expect_player_files_kept(op, context);
      }
      expect_settled(op, context);
      if (HasFatalFailure()) return;
    }
    std::cout << "[fault points] " << operation_name(op) << ", " << mode << ": " << points
              << " failure points, " << reported << " reported to the caller, all ending "
              << (removes_game(op) ? "with exactly the player's files" : "at one whole version")
              << "\n";
    EXPECT_GT(points, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, IoFailure, ::testing::ValuesIn(kOperations),
                         operation_test_name);

}  // namespace
}  // namespace corvane::update::test_change
