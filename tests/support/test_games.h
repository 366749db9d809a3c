// Game folders as the studio's builds lay them out, with the stand-in game as
// "{product}.exe" so that play and the running check meet real processes.
#pragma once

#include <filesystem>
#include <string>

namespace corvane::test {

struct GameSpec {
  std::string product;  // unique per test: tests run side by side and see each other's processes
  std::string variant;
  std::string label = "0.0.5.1b";
  int run_ms = 0;  // how long the game runs when the launcher starts it
  int exit_code = 0;
  bool with_exe = true;
};

// "{folder}/{product}.exe" and "{folder}/{product}_Data/StreamingAssets/Meta/build-metadata.json".
void install_game(const std::filesystem::path& folder, const GameSpec& game);

std::filesystem::path metadata_file(const std::filesystem::path& folder,
                                    const std::string& product);

// A program for CORVANE_OPEN_WITH that appends its one argument to `record`.
std::filesystem::path recording_opener(const std::filesystem::path& folder,
                                       const std::filesystem::path& record);

}  // namespace corvane::test
