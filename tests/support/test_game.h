// The stand-in game (support/test_game.cpp) installed where a test needs it.
#pragma once

#include <filesystem>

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

}  // namespace corvane::test
