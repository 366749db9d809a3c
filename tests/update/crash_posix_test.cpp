// The process stopped on the spot before each disk operation of the swap, the
// restore, the discards and the uninstall; then recovery (for the uninstall:
// the uninstall again), itself stopped before each of its own operations and
// run again. A stop keeps every write; a power cut (the "cut" plan) also
// throws away what was not yet made durable, as a file system with weak
// ordering may. Every path must end with the game folder exactly at the old
// or the new version and sibling folders the next update accepts; an
// uninstall, with exactly the player's files.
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

// How the process ends at a stop point: "stop" keeps every write, "cut"
// loses what a power cut may.
using Ending = std::string;

class Crash : public Interrupted, public ::testing::WithParamInterface<Operation> {
 protected:
  // The operation ended at its k-th disk operation; Finished when it never got there.
  Outcome crash_at(Operation op, const Ending& ending, std::uint64_t k) {
    prepare(op);
    return in_child(ending + ":" + std::to_string(k), [&] { (void)run(op); });
  }
  void crash_everywhere(Operation op, const Ending& ending);
};

TEST_P(Crash, RecoveryEndsAtOneWholeVersionFromEveryStop) {
  crash_everywhere(GetParam(), "stop");
}

TEST_P(Crash, RecoveryEndsAtOneWholeVersionFromEveryPowerCut) {
  crash_everywhere(GetParam(), "cut");
}

void Crash::crash_everywhere(Operation op, const Ending& ending) {
  std::uint64_t stops = 0;
  std::uint64_t recovery_stops = 0;
  for (std::uint64_t k = 1; k <= kMostPoints; ++k) {
    const std::string context =
        std::string(operation_name(op)) + ", " + ending + ":" + std::to_string(k);
    if (crash_at(op, ending, k) == Outcome::Finished) {
      ASSERT_EQ(read_tree(game_), after(op)) << context;
      break;
    }
    ++stops;
    expect_player_files_kept(op, context);
    expect_settled(op, context);
    if (HasFatalFailure()) return;
    // The same crash, then recovery stopped at each of its own steps.
    for (std::uint64_t j = 1; j <= kMostPoints; ++j) {
      const std::string nested = context + ", recovery " + ending + ":" + std::to_string(j);
      ASSERT_EQ(crash_at(op, ending, k), Outcome::Stopped) << nested;
      const auto recovered = in_child(ending + ":" + std::to_string(j), [&] { finish(op); });
      if (recovered == Outcome::Finished) break;
      ++recovery_stops;
      expect_player_files_kept(op, nested);
      expect_settled(op, nested);
      if (HasFatalFailure()) return;
    }
  }
  std::cout << "[" << ending << " points] " << operation_name(op) << ": " << stops
            << " in the operation, " << recovery_stops
            << (removes_game(op) ? " in the uninstall run again after them, all ending with "
                                   "exactly the player's files\n"
                                 : " in recovery after them, all ending at one whole version\n");
  EXPECT_GT(stops, 0u);
}

INSTANTIATE_TEST_SUITE_P(Operations, Crash, ::testing::ValuesIn(kOperations),
                         operation_test_name);

}  // namespace
}  // namespace corvane::update::test_change
