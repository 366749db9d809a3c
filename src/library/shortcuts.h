// The game's shortcuts on the desktop and in the start menu: made after an
// install when the player asks for them, removed on uninstall when they are
// still ours. A shortcut of the player's is never replaced or removed.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct ShortcutChoice {
  bool desktop = false;
  bool start_menu = false;
};

// The name a shortcut of the program with this file stem goes by: a colon
// becomes " -", characters no file name may hold become spaces, white space
// runs become one space, dots and spaces at either end go; "Game" when
// nothing is left.
std::string shortcut_name(std::string_view stem);

struct ShortcutPaths {
  std::string name;
  std::optional<std::string> desktop;     // none when the desktop folder cannot be found
  std::optional<std::string> start_menu;  // inside the studio's folder of the start menu
};

ShortcutPaths shortcut_paths(const std::string& executable);

enum class ShortcutOutcome { Created, AlreadyThere, LeftAlone };

// "Created", "AlreadyThere" or "LeftAlone", as log lines name them.
std::string_view outcome_name(ShortcutOutcome outcome);

// Makes a shortcut to `executable` at `link` unless something is there
// already: one to the same executable is AlreadyThere, anything else is
// LeftAlone and untouched. The new file takes its name only if that name is
// still free at that moment, so a file another program puts there first is
// never replaced. Fails with the text of what went wrong.
std::expected<ShortcutOutcome, std::string> ensure_shortcut(const std::string& link,
                                                            const std::string& executable,
                                                            const std::string& description);

// The program the shortcut file starts; none when it is not a readable shortcut.
std::optional<std::string> shortcut_target(const std::string& link);

// Outcomes are logged; a shortcut that cannot be made never fails the install.
void create_shortcuts(const std::string& game_folder, const ShortcutChoice& choice);

// Removes the shortcuts that start `executable`, the game's program; how many
// of ours were removed. Named by the program rather than the folder, as the
// uninstall asks once the folder no longer says which game it held.
std::size_t remove_shortcuts(const std::string& executable);

}  // namespace corvane
