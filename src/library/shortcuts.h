// The game's shortcuts on the desktop and in the start menu: made after an
// install when the player asks for them, removed on uninstall when they are
// still ours. A shortcut of the player's is never replaced or removed.
#pragma once

#include <cstddef>
#include <string>

namespace corvane {

struct ShortcutChoice {
  bool desktop = false;
  bool start_menu = false;
};

// Outcomes are logged; a shortcut that cannot be made never fails the install.
void create_shortcuts(const std::string& game_folder, const ShortcutChoice& choice);

// How many of ours were removed.
std::size_t remove_shortcuts(const std::string& game_folder);

}  // namespace corvane
