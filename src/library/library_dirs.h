// The commands that change which folders the launcher knows: the library
// folder, the added folders and the dismissed ones. The files inside the
// folders are never touched.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "library/game_folder.h"
#include "settings/settings.h"

namespace corvane {

class Shell;

// The picked folder in its normal spelling, none when the player cancelled;
// "error.generic|{detail}" when the picker failed, when the path is no folder
// or when its drive cannot be told (the detail says why), and
// "error.locate.notLocal" for a folder off the local drives.
std::expected<std::optional<std::string>, std::string> pick_local_folder(Shell& shell,
                                                                         const std::string& title);

// As `pick_local_folder`, and "error.folder.steam" for a folder inside a Steam library.
std::expected<std::optional<std::string>, std::string> pick_game_folder(Shell& shell,
                                                                        const std::string& title);

// The games of the old library folder that are not added folders yet become
// added folders, so that changing the library never loses a game.
std::expected<std::optional<SettingsView>, std::string> choose_library_dir(
    Shell& shell, const std::string& title);

// Removes the added folder and dismisses it; nothing changes for a folder that
// was not added.
std::expected<void, std::string> forget_folder(const std::string& dir);

// The recognised game, or none when the player cancelled.
std::expected<std::optional<InstalledGame>, std::string> locate_game(Shell& shell,
                                                                     const std::string& title);

}  // namespace corvane
