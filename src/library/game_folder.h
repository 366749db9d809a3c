// Recognising a game folder: the studio's games carry "{product}_Data" beside
// "{product}.exe", and the build pipeline leaves build information inside the
// data folder. That file is the only thing the launcher trusts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/events.h"

namespace corvane {

struct BuildMetadata {
  std::string variant;
  std::string numeric_version;
  std::string display_label;
  std::string channel;
  std::string build_scope;
};

// A leading byte-order mark is dropped; members that are not strings make the
// file unusable; missing members read as empty.
std::expected<BuildMetadata, std::string> parse_build_metadata(std::string_view text);

// The longest leading run of digits and dots, trailing dots removed:
// "0.0.4.1d" gives "0.0.4.1".
std::string numeric_version(std::string_view text);

enum class GameSource { Launcher, Steam };
enum class GameHealth { Ok, ExeMissing };

struct InstalledGame {
  std::string variant;
  std::string version;
  std::string label;
  std::string channel;
  std::string scope;
  GameSource source = GameSource::Launcher;
  GameHealth health = GameHealth::Ok;
  std::optional<std::uint32_t> steam_app_id;
  std::string dir;
  bool running = false;
  std::optional<std::string> save_folder;
  bool staged = false;
  std::optional<std::string> previous;
  std::optional<std::string> recovery;

  std::string executable;  // "{dir}/{product}.exe"; not part of the page's record
};

Json installed_game_json(const InstalledGame& game);

// The file stem of the game's executable: its product name.
std::string executable_stem(const InstalledGame& game);

enum class Recognition { CannotList, NoGame, Game };

struct Recognised {
  Recognition kind = Recognition::NoGame;
  InstalledGame game;  // only for Recognition::Game
};

// Never fails as a whole: unreadable files, bad JSON and empty variants only
// make a data folder not count. The first data folder that passes decides.
Recognised recognise(const std::string& folder, GameSource source);

// An absolute path on a drive that is not a network one; the system's words
// when that cannot be told.
std::expected<bool, std::string> is_local_drive(const std::string& path);

}  // namespace corvane
