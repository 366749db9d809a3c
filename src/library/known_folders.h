// The folders the launcher knows: every entry directly inside the library
// folder and the added folders of the settings. Commands that take a game
// folder from the page refuse any other.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct Settings;

// Every entry directly inside the effective library folder, in the file
// system's order; none when the folder cannot be listed.
std::vector<std::string> library_entries(const Settings& settings);

// Library entries, added folders and pending installs, without repeats (the
// first of two same folders stays).
std::vector<std::string> candidate_folders(const Settings& settings,
                                           const std::vector<std::string>& entries);

// The known folder as stored, or none; reads the settings leniently.
std::optional<std::string> resolve_known_folder(const std::string& dir);

// Where the studio's games keep their saves, their registry and their logs.
std::optional<std::string> save_root();

}  // namespace corvane
