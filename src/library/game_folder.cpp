/*
 * Recognises an installed game by the build metadata inside its data folder and describes it as an
 * InstalledGame. recognise walks the folder's entries, game_from_data_folder reads the metadata of
 * a candidate, and parse_build_metadata and numeric_version supply the fields. A candidate with
 * unusable metadata is passed over, so the caller learns only that no game was found; a folder
 * that cannot be listed is reported apart. The JSON and path helpers work on the finished values.
 */
#include "library/game_folder.h"

#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "platform/files.h"
#include "platform/path.h"

namespace corvane {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDataSuffix = "_Data";

// A missing member gives an empty string, but one of another type, null included, is an error.
std::expected<std::string, std::string> string_member(const nlohmann::json& object,
                                                      const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return std::string();
  if (!it->is_string())
    return std::unexpected("member \"" + std::string(name) + "\" is not a string");
  return it->get<std::string>();
}

Json optional_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// `entry` must end in "_Data", which recognise checks; a shorter name would break the length taken
// below. "Game_Data" gives the product "Game", the metadata under "Game_Data" and the executable
// "Game.exe" beside it.
std::optional<InstalledGame> game_from_data_folder(const std::string& folder,
                                                   const std::string& entry, GameSource source) {
  const std::string product = entry.substr(0, entry.size() - kDataSuffix.size());
  std::string path = platform::join_path(folder, entry);
  for (const char* part : {"StreamingAssets", "Meta", "build-metadata.json"}) {
    path = platform::join_path(path, part);
  }
  auto bytes = platform::read_file(path);
  if (!bytes) return std::nullopt;
  auto meta = parse_build_metadata(*bytes);
  // The variant is the one member a game cannot do without; the others may be empty.
  if (!meta || meta->variant.empty()) return std::nullopt;

  InstalledGame game;
  game.variant = meta->variant;
  // The display label stands in when the metadata has no numeric version, and is cut down to its
  // leading number in the same way.
  game.version =
      numeric_version(meta->numeric_version.empty() ? meta->display_label : meta->numeric_version);
  game.label = meta->display_label;
  game.channel = meta->channel;
  game.scope = meta->build_scope;
  game.source = source;
  game.dir = folder;
  game.executable = platform::join_path(folder, product + ".exe");
  // A missing executable does not make the folder unknown: the game is still returned, marked
  // ExeMissing.
  game.health =
      platform::metadata_no_follow(game.executable) ? GameHealth::Ok : GameHealth::ExeMissing;
  return game;
}

}  // namespace

std::expected<BuildMetadata, std::string> parse_build_metadata(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) return std::unexpected(std::string("not a JSON object"));
  BuildMetadata meta;
  // Pairs each JSON name with the field it fills, so the loop treats all of them alike. One member
  // of the wrong type fails the whole text.
  const std::pair<const char*, std::string*> members[] = {
      {"Variant", &meta.variant},
      {"NumericVersion", &meta.numeric_version},
      {"DisplayLabel", &meta.display_label},
      {"Channel", &meta.channel},
      {"BuildScope", &meta.build_scope},
  };
  for (const auto& [name, out] : members) {
    auto value = string_member(*parsed, name);
    if (!value) return std::unexpected(value.error());
    *out = std::move(*value);
  }
  return meta;
}

// Takes the leading digits and dots, then drops dots at the end: "1.4.2-beta" gives "1.4.2", "1.4.
// beta" gives "1.4", and "v1.4" gives an empty string.
std::string numeric_version(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
  while (end > 0 && text[end - 1] == '.') --end;
  return std::string(text.substr(0, end));
}

// Members without a value are written as null rather than left out, so the page finds the same
// names for every game.
Json installed_game_json(const InstalledGame& game) {
  Json out;
  out["variant"] = game.variant;
  out["version"] = game.version;
  out["label"] = game.label;
  out["channel"] = game.channel;
  out["scope"] = game.scope;
  out["source"] = game.source == GameSource::Steam ? "steam" : "launcher";
  out["health"] = game.health == GameHealth::Ok ? "ok" : "exe-missing";
  out["steamAppId"] = game.steam_app_id ? Json(*game.steam_app_id) : Json(nullptr);
  out["dir"] = game.dir;
  out["running"] = game.running;
  out["saveFolder"] = optional_json(game.save_folder);
  out["staged"] = game.staged;
  out["previous"] = optional_json(game.previous);
  out["recovery"] = optional_json(game.recovery);
  return out;
}

std::string executable_stem(const InstalledGame& game) {
  std::string_view name = platform::file_name(game.executable);
  // The ending is removed only when it is exactly ".exe"; another name is returned whole.
  if (name.ends_with(".exe")) name.remove_suffix(4);
  return std::string(name);
}

// The first data folder with usable metadata decides, in the order list_folder gives, and later
// ones are not read.
Recognised recognise(const std::string& folder, GameSource source) {
  auto entries = platform::list_folder(folder);
  if (!entries) return {Recognition::CannotList, {}};
  for (const auto& entry : *entries) {
    if (entry.size() < kDataSuffix.size() || !entry.ends_with(kDataSuffix)) continue;
    if (auto game = game_from_data_folder(folder, entry, source)) {
      return {Recognition::Game, std::move(*game)};
    }
  }
  return {Recognition::NoGame, {}};
}

// Passes a failed check on as text, so callers can tell "not local" from "could not be found out".
std::expected<bool, std::string> is_local_drive(const std::string& path) {
  auto local = platform::is_on_local_drive(path);
  if (!local) return std::unexpected(local.error().text());
  return *local;
}

}  // namespace corvane
