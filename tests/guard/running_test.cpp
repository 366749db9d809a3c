/*
 * Starts real copies of a small test program to check how running_state decides whether a game is
 * open. The decision rests on the full image path, so copies with the same file name in different
 * folders are told apart, while a path through a link still finds its target. The last test covers
 * the process layer beneath. Started games are stopped and waited for before the final check.
 */
#include "guard/running.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "support/isolated_home.h"
#include "support/test_game.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

using test::install_game;

TEST(RunningCheck, FindsTheGameByItsFullImagePathOnly) {
  test::TempDir dir;
  const auto game = install_game(dir.path() / "Lib" / "Game", "Running.exe");
  const auto twin = install_game(dir.path() / "Elsewhere" / "Game", "Running.exe");

  EXPECT_EQ(running_state(game.string()), Running::No);
  auto process = platform::start_process(game.string(), {"30000"}, dir.str());
  ASSERT_TRUE(process) << process.error().text();

  // Polls because the new process may take a moment to show up under its image path.
  EXPECT_EQ(test::wait_until_running(game), Running::Yes);
  EXPECT_EQ(running_state(twin.string()), Running::No) << "same name, other folder";
  EXPECT_EQ(running_state((dir.path() / "Lib" / "Game" / "running.exe").string()), Running::No)
      << "the name match is case-sensitive";
  test::stop_games(dir.path());
  // Waiting also collects the child. On POSIX an exited child that was not waited for stays as a
  // zombie, and the answer could be Unknown instead of No.
  ASSERT_TRUE(process->wait());
  EXPECT_EQ(running_state(game.string()), Running::No);
}

TEST(RunningCheck, FindsAGameWhoseFolderIsReachedThroughALink) {
  test::TempDir dir;
  const auto game = install_game(dir.path() / "Drive" / "Game", "RunningLinked.exe");
  std::error_code no_links;
  // This overload reports failure in no_links instead of throwing, so the test can be skipped
  // where links cannot be made.
  fs::create_directory_symlink(dir.path() / "Drive", dir.path() / "Library", no_links);
  if (no_links) {
    GTEST_SKIP() << "no symbolic link could be made here (Wine has no reparse points): "
                 << no_links.message();
  }
  // The system names the image by its resolved path; the launcher knows the link's.
  const auto known = dir.path() / "Library" / "Game" / "RunningLinked.exe";
  // Started by its real path but looked up by the link's, so the match works only if the known
  // path is resolved first.
  auto process = platform::start_process(game.string(), {"30000"}, dir.str());
  ASSERT_TRUE(process) << process.error().text();

  EXPECT_EQ(test::wait_until_running(known), Running::Yes);
  test::stop_games(dir.path());
  ASSERT_TRUE(process->wait());
  EXPECT_EQ(running_state(known.string()), Running::No);
}

TEST(Process, ExitCodeReachesTheCallerAndAMissingProgramFails) {
  test::TempDir dir;
  // The second argument, 7, is the exit code expected back from wait.
  auto process = platform::start_process(CORVANE_TEST_GAME, {"0", "7"}, dir.str());
  ASSERT_TRUE(process);
  auto code = process->wait();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);

  // A program that does not exist must fail at the start itself, not later through an exit code.
  auto missing = platform::start_process((dir.path() / "absent.exe").string(), {}, dir.str());
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace corvane
