#include "support/test_games.h"

#include <cstdlib>

#include "support/isolated_home.h"

namespace corvane::test {

namespace fs = std::filesystem;

std::filesystem::path metadata_file(const fs::path& folder, const std::string& product) {
  return folder / (product + "_Data") / "StreamingAssets" / "Meta" / "build-metadata.json";
}

void install_game(const fs::path& folder, const GameSpec& game) {
  // Variant and label go into the JSON unescaped, so they must not contain quotes or backslashes.
  write_text(metadata_file(folder, game.product),
             R"({"Variant":")" + game.variant + R"(","NumericVersion":"","DisplayLabel":")" +
                 game.label + R"(","Channel":"stable","BuildScope":"full"})");
  if (game.with_exe) {
    fs::copy_file(CORVANE_TEST_GAME, folder / (game.product + ".exe"),
                  fs::copy_options::overwrite_existing);
  }
  write_text(folder / "test-game.txt",
             std::to_string(game.run_ms) + " " + std::to_string(game.exit_code));
}

fs::path recording_opener(const fs::path& folder, const fs::path& record) {
  const fs::path helper = CORVANE_TEST_OPENER;
  const auto program = folder / ("opener" + helper.extension().string());
  fs::copy_file(helper, program, fs::copy_options::overwrite_existing);
  // The opener swaps its own extension for ".record" to find this file, so "opener.exe" and
  // "opener" both read "opener.record".
  write_text(fs::path(program).replace_extension(".record"), record.string());
  return program;
}

}  // namespace corvane::test
