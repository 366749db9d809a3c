// Games the studio's games say are on this PC (their registry in the save
// root) that the launcher does not know yet: offered to the player to add.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/events.h"

namespace corvane {

struct FoundGame {
  std::string variant;
  std::string label;
  std::string dir;
};

Json found_game_json(const FoundGame& game);

// The game folders named by a registry text, in file order, without repeats.
// An unparsable text names none.
std::vector<std::string> registry_folders(std::string_view text);

// Registry folders that are neither known nor dismissed, lie on a local drive
// outside every Steam library, and hold a game.
std::vector<FoundGame> list_found_games(const std::vector<std::string>& known,
                                        const std::vector<std::string>& dismissed);

// Commands: the folder must be one of the found games ("error.folder.unknown").
std::expected<void, std::string> add_found_game(const std::string& dir);
std::expected<void, std::string> dismiss_found_game(const std::string& dir);

}  // namespace corvane
