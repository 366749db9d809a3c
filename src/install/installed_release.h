// Which release a game folder holds, read from the build information the
// game carries: what updates, repairs, verifies and uninstalls start from.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "install/prepared.h"

namespace corvane {

// The editions there are: "base" and "deluxe".
bool is_edition(std::string_view edition);

// "base" or "deluxe" from the build's channel (in any case) and its label;
// none when the pair names neither. The page reads a copy's edition by the
// same rule, so both agree on what a folder holds.
std::optional<std::string> edition_of(std::string_view channel, std::string_view label);

// The release in a known game folder, for the game the page names; fails with
// "error.folder.unknownLocate", "error.folder.steam", "error.play.noMetadata"
// or "error.update.notOurs".
std::expected<InstalledRelease, std::string> installed_release(std::string_view game,
                                                               const std::string& dir);

}  // namespace corvane
