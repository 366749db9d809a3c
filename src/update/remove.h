// Taking a game out of its folder: exactly the files its manifest lists, and
// the launcher's own folders beside it once they prove to be ours. Whatever
// else lies in the folder is the player's and stays; the folder itself goes
// only when nothing of the player's is left in it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "update/manifest.h"
#include "update/update_error.h"

namespace corvane::update {

// What the player is asked to confirm.
struct UninstallSize {
  std::uint64_t bytes = 0;  // the manifest's files present, plus our sibling folders
  std::uint64_t kept = 0;   // files below the folder the manifest does not list
};

struct Removed {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;  // the removed files' sizes plus the sibling folders' size
  std::uint64_t kept = 0;   // files still below the folder afterwards
};

// Looks only; never follows a link.
std::expected<UninstallSize, UpdateError> uninstall_size(const std::string& game_folder,
                                                         const GameManifest& manifest);

// The program goes first, so that a half-removed game can no longer start; the
// build description last, so that the folder stays recognisable as the game's
// and an interrupted removal can simply run again. Checks every path before
// anything is removed. The caller holds the folder's guard.
std::expected<Removed, UpdateError> remove_game(const std::string& game_folder,
                                                const GameManifest& manifest);

}  // namespace corvane::update
