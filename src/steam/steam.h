// Steam copies of the studio's games, read from Steam's own files without any
// Steam code: the library list and the per-game app manifests. The launcher
// never changes anything below a Steam library.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "guard/guard_key.h"

namespace corvane {

// Every value of `key` in a Steam text file, read line by line: a trimmed line
// that starts with the quoted key and whose trimmed rest is one quoted text.
// Doubled backslashes in the value read as single ones. Other lines are skipped.
std::vector<std::string> steam_values(std::string_view text, std::string_view key);

std::optional<std::string> steam_folder();

// The Steam folder first, then the library list's folders, without repeats
// (as given or canonical); empty when Steam is not installed.
std::vector<std::string> steam_libraries();

struct SteamInstall {
  std::uint32_t app_id = 0;
  std::string folder;
};

// Per library in order, and within it per app id in the order given.
std::vector<SteamInstall> steam_installs(std::span<const std::uint32_t> app_ids);

// The Steam libraries read once, for asking about many folders.
class SteamLibraryCheck {
 public:
  // Reads Steam's files now; no Steam gives a check that contains nothing.
  static SteamLibraryCheck load();

  // True when the folder, as given or in its canonical form, is or lies inside
  // a Steam library in either form.
  bool contains(const std::string& folder) const;

 private:
  FolderSet forms_;
};

// A fresh check for one folder.
bool inside_steam_library(const std::string& folder);

// Command: asks Steam to start its copy of the game.
std::expected<void, std::string> play_on_steam(std::uint32_t app_id);

}  // namespace corvane
