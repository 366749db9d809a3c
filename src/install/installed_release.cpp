/*
 * Works out which release a folder holds and in which edition. The folder must be one the launcher
 * knows and lie outside Steam's libraries before its build information is read, and the first
 * check that fails decides the error key.
 */
#include "install/installed_release.h"

#include "common/case_mapping.h"
#include "common/error_key.h"
#include "library/game_folder.h"
#include "library/known_folders.h"
#include "steam/steam.h"
#include "update/manifest.h"

namespace corvane {

bool is_edition(std::string_view edition) {
  return edition == "base" || edition == "deluxe";
}

// A channel that is present decides alone; the label's last letter counts when the channel is
// empty. So "Standard" gives "base" whatever the label, an empty channel with a label ending in
// 'd' gives "deluxe", and an unknown channel gives none.
std::optional<std::string> edition_of(std::string_view channel, std::string_view label) {
  const std::string lower = to_lower_full(channel);
  if (lower == "base" || lower == "standard" || lower == "exclusive") return "base";
  if (lower == "deluxe") return "deluxe";
  if (!lower.empty() || label.empty()) return std::nullopt;
  if (label.back() == 'd') return "deluxe";
  if (label.back() == 'e') return "base";
  return std::nullopt;
}

std::expected<InstalledRelease, std::string> installed_release(std::string_view game,
                                                               const std::string& dir) {
  auto known = resolve_known_folder(dir);
  if (!known) return std::unexpected(std::string(keys::folder_unknown_locate));
  if (inside_steam_library(*known)) return std::unexpected(std::string(keys::folder_steam));
  auto found = recognise(*known, GameSource::Launcher);
  if (found.kind != Recognition::Game) return std::unexpected(std::string(keys::play_no_metadata));
  auto edition = edition_of(found.game.channel, found.game.label);
  if (!edition || !update::is_release_label(found.game.label)) {
    return std::unexpected(std::string(keys::update_not_ours));
  }
  return InstalledRelease{*known, std::string(game), *edition, found.game.label,
                          found.game.executable};
}

}  // namespace corvane
