#include "guard/running.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "support/isolated_home.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The stand-in game copied to "{folder}/{name}", as an installed game would be.
// Each test uses a name of its own: tests run side by side and see each other's processes.
fs::path install_game(const fs::path& folder, const char* name) {
  fs::create_directories(folder);
  const auto exe = folder / name;
  fs::copy_file(CORVANE_TEST_GAME, exe, fs::copy_options::overwrite_existing);
  return exe;
}

TEST(RunningCheck, FindsTheGameByItsFullImagePathOnly) {
  test::TempDir dir;
  const auto game = install_game(dir.path() / "Lib" / "Game", "Running.exe");
  const auto twin = install_game(dir.path() / "Elsewhere" / "Game", "Running.exe");

  EXPECT_EQ(running_state(game.string()), Running::No);
  auto process = platform::start_process(game.string(), {"3000"}, dir.str());
  ASSERT_TRUE(process) << process.error().text();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  EXPECT_EQ(running_state(game.string()), Running::Yes);
  EXPECT_EQ(running_state(twin.string()), Running::No) << "same name, other folder";
  EXPECT_EQ(running_state((dir.path() / "Lib" / "Game" / "running.exe").string()), Running::No)
      << "the name match is case-sensitive";
  ASSERT_TRUE(process->wait());
  EXPECT_EQ(running_state(game.string()), Running::No);
}

TEST(RunningCheck, SameNamedProcessThatCannotBeQueriedMakesItUnknown) {
#ifdef _WIN32
  GTEST_SKIP() << "an exited child that was not waited for can still be queried on Windows";
#else
  test::TempDir dir;
  const auto game = install_game(dir.path() / "Game", "Zombie.exe");
  const auto other_copy = install_game(dir.path() / "Other", "Zombie.exe");
  // An exited child that nobody waited for keeps its name but has no image any more.
  auto process = platform::start_process(other_copy.string(), {"0"}, dir.str());
  ASSERT_TRUE(process);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(running_state(game.string()), Running::Unknown);
  ASSERT_TRUE(process->wait());
  EXPECT_EQ(running_state(game.string()), Running::No);
#endif
}

TEST(Process, ExitCodeReachesTheCallerAndAMissingProgramFails) {
  test::TempDir dir;
  auto process = platform::start_process(CORVANE_TEST_GAME, {"0", "7"}, dir.str());
  ASSERT_TRUE(process);
  auto code = process->wait();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);

  auto missing = platform::start_process((dir.path() / "absent.exe").string(), {}, dir.str());
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace corvane
