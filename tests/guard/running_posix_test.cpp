// A process that cannot be queried is easy to make on POSIX: a zombie. On
// Windows an exited child that was not waited for can still be queried.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "guard/running.h"
#include "platform/process.h"
#include "support/isolated_home.h"
#include "support/test_game.h"

namespace corvane {
namespace {

using test::install_game;

TEST(RunningCheck, SameNamedProcessThatCannotBeQueriedMakesItUnknown) {
  test::TempDir dir;
  const auto game = install_game(dir.path() / "Game", "Zombie.exe");
  const auto other_copy = install_game(dir.path() / "Other", "Zombie.exe");
  // An exited child that nobody waited for keeps its name but has no image any more.
  auto process = platform::start_process(other_copy.string(), {"0"}, dir.str());
  ASSERT_TRUE(process);
  // Waits for the child to have exited; until then the answer is No.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Running state = running_state(game.string());
  while (state != Running::Unknown && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state = running_state(game.string());
  }
  EXPECT_EQ(state, Running::Unknown);
  ASSERT_TRUE(process->wait());
  EXPECT_EQ(running_state(game.string()), Running::No);
}

}  // namespace
}  // namespace corvane
