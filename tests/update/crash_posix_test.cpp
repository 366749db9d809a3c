// The process stopped on the spot before each disk operation of the swap, the
// restore, the discards and the uninstall; then recovery (for the uninstall:
// the uninstall again), itself stopped before each of its own operations and
// run again. A stop keeps every write; a power cut (the "cut" plans) also
// throws away what was not yet made durable, as a file system with weak
// ordering may: names in folders not yet flushed, deletions among them, and
// file data; with or without the names the file system wrote on its own.
// Every path must end with the game folder exactly at the old or the new
// version and sibling folders the next update accepts; an uninstall, with
// exactly the player's files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "update/file_ops.h"
#include "update/folder_change.h"
#include "update/restore.h"

namespace corvane::update::test_change {
namespace {

constexpr std::uint64_t kMostPoints = 500;

enum class Outcome { Stopped, Finished };

// Runs `work` in a child process with the fault plan; whether it was stopped.
template <class Work>
Outcome in_child(const std::string& plan, Work work) {
  std::cout.flush();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv(file_ops::kFaultVariable, plan.c_str(), 1);
    file_ops::reload_faults();
    work();
    std::_Exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
  if (WIFEXITED(status) && WEXITSTATUS(status) == file_ops::kStopExitCode) return Outcome::Stopped;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  return Outcome::Finished;
}

// How the process ends at a stop point: "stop" keeps every write, the cuts
// lose what a power cut may. The operation and the recovery after it may end
// differently; without a recovery ending, recovery runs through.
struct Endings {
  std::string operation;
  std::string recovery;
};

// The ends of every case of one test.
struct Tally {
  std::uint64_t in_operation = 0;
  std::uint64_t in_recovery = 0;
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  std::uint64_t failed = 0;

  void add(Settled settled) {
    switch (settled) {
      case Settled::Before:
        ++before;
        break;
      case Settled::After:
        ++after;
        break;
      case Settled::Failed:
        ++failed;
        break;
    }
  }
};

class Crash : public Interrupted, public ::testing::WithParamInterface<Operation> {
 protected:
  // The operation ended at its k-th disk operation; Finished when it never got there.
  Outcome crash_at(Operation op, const std::string& ending, std::uint64_t k) {
    prepare(op);
    return in_child(ending + ":" + std::to_string(k), [&] { (void)run(op); });
  }
  void crash_everywhere(Operation op, const Endings& endings);
  // One stopped or cut case: the player's files kept, and where recovery ends.
  void settle_case(Operation op, const std::string& context, Tally& tally) {
    if (!expect_player_files_kept(op, context)) {
      ++tally.failed;
      return;
    }
    tally.add(expect_settled(op, context));
  }
};

TEST_P(Crash, RecoveryEndsAtOneWholeVersionFromEveryStop) {
  crash_everywhere(GetParam(), {"stop", "stop"});
}

// Each folder's names and each file's data as they were at their last flush.
TEST_P(Crash, RecoveryEndsAtOneWholeVersionFromEveryPowerCut) {
  crash_everywhere(GetParam(), {"cut", "cut"});
}

// The file system had written every new name on its own, but no removal: a
// rename not flushed at its old end leaves the file under both names, and
// deleted files come back.
TEST_P(Crash, RecoveryEndsAtOneWholeVersionWhereACutLeftFilesUnderBothNames) {
  crash_everywhere(GetParam(), {"cut-new-names", "cut-new-names"});
}

// Every name was written, no unflushed data: a file written and not yet
// flushed is empty, as delayed allocation leaves it. Apart from such files a
// recovery cut so ends as a stopped one, so it runs through here.
TEST_P(Crash, RecoveryEndsAtOneWholeVersionWhereACutEmptiedUnflushedFiles) {
  crash_everywhere(GetParam(), {"cut-all-names", ""});
}

TEST_P(Crash, RecoveryEndsAtOneWholeVersionWhenAPowerCutEndsTheRecoveryAfterAStop) {
  crash_everywhere(GetParam(), {"stop", "cut"});
}

void Crash::crash_everywhere(Operation op, const Endings& endings) {
  Tally tally;
  for (std::uint64_t k = 1; k <= kMostPoints; ++k) {
    const std::string context =
        std::string(operation_name(op)) + ", " + endings.operation + ":" + std::to_string(k);
    if (crash_at(op, endings.operation, k) == Outcome::Finished) {
      ASSERT_EQ(read_tree(game_), after(op)) << context;
      break;
    }
    ++tally.in_operation;
    if (!endings.recovery.empty()) save_folders();
    settle_case(op, context, tally);
    if (endings.recovery.empty()) continue;
    // The same crash, then recovery stopped at each of its own steps.
    for (std::uint64_t j = 1; j <= kMostPoints; ++j) {
      const std::string nested =
          context + ", recovery " + endings.recovery + ":" + std::to_string(j);
      restore_folders();
      const auto recovered =
          in_child(endings.recovery + ":" + std::to_string(j), [&] { finish(op); });
      if (recovered == Outcome::Finished) break;
      ++tally.in_recovery;
      settle_case(op, nested, tally);
    }
  }
  std::cout << "[" << endings.operation << ", then "
            << (endings.recovery.empty() ? "recovery" : endings.recovery) << "] "
            << operation_name(op) << ": " << tally.in_operation + tally.in_recovery
            << " cases (" << tally.in_operation << " in the operation, " << tally.in_recovery
            << (removes_game(op) ? " in the uninstall run again), " : " in recovery), ")
            << tally.before << " ended before the operation, " << tally.after << " after it, "
            << tally.failed << " failed\n";
  EXPECT_GT(tally.in_operation, 0u);
  EXPECT_EQ(tally.failed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Operations, Crash, ::testing::ValuesIn(kOperations),
                         operation_test_name);

}  // namespace
}  // namespace corvane::update::test_change
