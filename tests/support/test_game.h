// The stand-in game (support/test_game.cpp) installed where a test needs it.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "guard/running.h"

namespace corvane::test {

// The stand-in game copied to "{folder}/{name}", as an installed game would be.
// Each test uses a name of its own: tests run side by side and see each other's processes.
inline std::filesystem::path install_game(const std::filesystem::path& folder, const char* name) {
  std::filesystem::create_directories(folder);
  const auto exe = folder / name;
  std::filesystem::copy_file(CORVANE_TEST_GAME, exe,
                             std::filesystem::copy_options::overwrite_existing);
  return exe;
}

// Waits, up to `limit`, until the game at `exe` is seen running; answers the
// last state seen.
inline Running wait_until_running(const std::filesystem::path& exe,
                                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  Running state = running_state(exe.string());
  while (state != Running::Yes && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state = running_state(exe.string());
  }
  return state;
}

// Ends every stand-in game running in `workdir` early.
inline void stop_games(const std::filesystem::path& workdir) {
  std::ofstream(workdir / "stop-game").flush();
}

}  // namespace corvane::test
