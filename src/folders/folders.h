// Showing a folder to the player: a known game folder, a game's save folder or
// the launcher's log folder. Opening is fire-and-forget.
#pragma once

#include <expected>
#include <string>

namespace corvane {

std::expected<void, std::string> open_folder(const std::string& dir);

// `name` is a game's `saveFolder`: a plain folder name inside the save root.
std::expected<void, std::string> open_save_folder(const std::string& name);

// Creates the log folder when it is missing.
std::expected<void, std::string> open_log_folder();

}  // namespace corvane
