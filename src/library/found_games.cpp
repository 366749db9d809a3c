/*
 * Finds installed games through the registry file in the save root and lets the player add or
 * dismiss them. registry_folders turns the text into folders, and list_found_games drops those
 * that are known, dismissed, not local, in Steam or without a game. The two commands build that
 * list afresh from the current settings and accept only a folder that is on it. Their effect is an
 * entry in one of two settings lists, located_dirs or dismissed_dirs.
 */
#include "library/found_games.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/error_key.h"
#include "common/mask.h"
#include "common/strict_json.h"
#include "common/text.h"
#include "guard/guard_key.h"
#include "library/game_folder.h"
#include "library/known_folders.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "steam/steam.h"

namespace corvane {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kVariantPrefix = "variant:";

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "é" is two
// bytes, C3 A9, and counts as one.
size_t character_count(std::string_view text) {
  return static_cast<size_t>(std::ranges::count_if(
      text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The type may be written as a name or as a number, so both "Standalone" and 2 are accepted. A
// missing member or another JSON type counts as not standalone.
bool standalone(const nlohmann::json& entry) {
  auto type = entry.find("InstallationType");
  if (type == entry.end()) return false;
  if (type->is_string()) return type->get<std::string>() == "Standalone";
  return type->is_number_integer() && type->get<std::int64_t>() == 2;
}

// The executable's folder, when the path is an absolute path to an ".exe".
std::optional<std::string> executable_folder(const nlohmann::json& entry) {
  auto path = entry.find("ExecutablePath");
  if (path == entry.end() || !path->is_string()) return std::nullopt;
  const std::string_view exe = trim_ascii_space(path->get_ref<const std::string&>());
  // A NUL would cut the path short where the system reads it.
  if (exe.find('\0') != std::string_view::npos) return std::nullopt;
  if (!platform::is_absolute_path(exe)) return std::nullopt;
  const std::string_view name = platform::file_name(exe);
  const auto dot = name.rfind('.');
  // Needs a name before the dot and exactly "exe" after the last one: "Game.exe" passes, ".exe"
  // and "Game.exe.bak" do not.
  if (dot == std::string_view::npos || dot == 0 || name.substr(dot + 1) != "exe") {
    return std::nullopt;
  }
  const std::string_view parent = platform::parent_path(exe);
  if (parent.empty()) return std::nullopt;
  return platform::normal_path(parent);
}

// The top-level member names in file order. The order-keeping JSON type looks
// through every member on each insert, which a registry of many thousand games
// turns into minutes; a sorted object and this list stay fast.
std::vector<std::string> member_order(std::string_view text) {
  std::vector<std::string> names;
  // Top-level names arrive at depth 1 and those inside an entry at 2 or deeper, so only the former
  // are collected. Returning false below the top makes the parser drop the values instead of
  // storing them.
  const auto collect = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (depth == 1 && event == nlohmann::json::parse_event_t::key) {
      names.push_back(parsed.get<std::string>());
    }
    return depth == 0;  // the values were read already; only the names matter here
  };
  // The last argument turns off exceptions: bad text gives a discarded value, which is ignored.
  // registry_folders calls this only after the strict parse has accepted the same text.
  const auto discarded = nlohmann::json::parse(text.begin(), text.end(), collect, false);
  return names;
}

std::vector<std::string> known_now(const Settings& settings) {
  return candidate_folders(settings, library_entries(settings));
}

// Reads the settings and the registry again on each call, so a game added or dismissed since the
// page was drawn is judged by the present state. The result has the folder as the registry spells
// it, and that spelling is what the commands store.
std::expected<FoundGame, std::string> find_found_game(const std::string& dir) {
  const Settings settings = load_settings_lenient();
  for (auto& game : list_found_games(known_now(settings), settings.dismissed_dirs)) {
    if (same_folder(game.dir, dir)) return std::move(game);
  }
  return std::unexpected(std::string(keys::folder_unknown));
}

// Returns whether the list changed, which both commands pass on to change_settings. A folder
// already in the list is not added twice.
bool append_once(std::vector<std::string>& folders, const std::string& folder) {
  if (contains_folder(folders, folder)) return false;
  folders.push_back(folder);
  return true;
}

}  // namespace

Json found_game_json(const FoundGame& game) {
  Json out;
  out["variant"] = game.variant;
  out["label"] = game.label;
  out["dir"] = game.dir;
  return out;
}

std::vector<std::string> registry_folders(std::string_view text) {
  // Removed from the view itself, as the text is parsed twice: once for the values and once for
  // the order of the names.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  auto registry = parse_json_strict(text);
  if (!registry || !registry->is_object()) return {};
  std::vector<std::string> folders;
  FolderSet seen;
  for (const auto& name : member_order(text)) {
    const size_t length = character_count(name);
    // The prefix is 8 characters long, so the limits leave 1 to 80 for what follows it:
    // "variant:a" has 9 and is the shortest name taken.
    if (!name.starts_with(kVariantPrefix) || length < 9 || length > 88) continue;
    const auto member = registry->find(name);
    if (member == registry->end()) continue;
    const nlohmann::json& entry = *member;
    if (!entry.is_object() || !standalone(entry)) continue;
    auto folder = executable_folder(entry);
    // Several entries can name executables in the same folder; insert succeeds only for the first,
    // which keeps its place in the order.
    if (folder && seen.insert(*folder)) folders.push_back(std::move(*folder));
  }
  return folders;
}

std::vector<FoundGame> list_found_games(const std::vector<std::string>& known,
                                        const std::vector<std::string>& dismissed) {
  // No save root or no readable registry means no found games, not an error.
  const auto root = save_root();
  if (!root) return {};
  auto text = platform::read_file(platform::join_path(*root, "ag_registry.json"));
  if (!text) return {};
  // Known and dismissed folders go into one set, as both are left out in the same way.
  FolderSet left_out;
  for (const auto* list : {&known, &dismissed}) {
    for (const auto& folder : *list) left_out.insert(folder);
  }
  const auto steam = SteamLibraryCheck::load();
  std::vector<FoundGame> found;
  for (const auto& folder : registry_folders(*text)) {
    if (left_out.contains(folder)) continue;
    const auto local = is_local_drive(folder);
    // A drive that cannot be judged is passed over like one that is not local. recognise comes
    // last because it has to list the folder and read a file in it.
    if (!local || !*local || steam.contains(folder)) continue;
    auto recognised = recognise(folder, GameSource::Launcher);
    if (recognised.kind != Recognition::Game) continue;
    // Variant and label come from the metadata in the folder, not from the registry entry's name.
    found.push_back({recognised.game.variant, recognised.game.label, folder});
  }
  return found;
}

std::expected<void, std::string> add_found_game(const std::string& dir) {
  auto game = find_found_game(dir);
  if (!game) return std::unexpected(game.error());
  auto changed =
      change_settings([&](Settings& s) { return append_once(s.located_dirs, game->dir); });
  if (!changed) return std::unexpected(changed.error());
  // The whole line is masked because it ends in a full folder path.
  log::info(log::target::library, mask_profile("added the found game " + game->variant + " " +
                                               game->label + " in " + game->dir));
  return {};
}

std::expected<void, std::string> dismiss_found_game(const std::string& dir) {
  auto game = find_found_game(dir);
  if (!game) return std::unexpected(game.error());
  // find_found_game hands this list to list_found_games, so the folder is no longer offered once
  // the change is stored.
  auto changed =
      change_settings([&](Settings& s) { return append_once(s.dismissed_dirs, game->dir); });
  if (!changed) return std::unexpected(changed.error());
  return {};
}

}  // namespace corvane
