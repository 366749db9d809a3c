#include "steam/steam.h"

#include "common/error_key.h"
#include "common/folder_name.h"
#include "common/text.h"
#include "desktop/opener.h"
#include "guard/canonical_form.h"
#include "guard/guard_key.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/system.h"

namespace corvane {
namespace {

// Pairs are consumed from the left: two backslashes give one, three give two, four give two. A
// single one stays, and no other escape is interpreted.
std::string single_backslashes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return out;
}

std::string steamapps(const std::string& library, std::string_view name) {
  return platform::join_path(platform::join_path(library, "steamapps"), name);
}

// A folder, or a link that leads to one: Steam libraries are often reached
// through links, and Steam's own files are only read.
bool is_folder(const std::string& path) {
  // Links are resolved first because the metadata call does not follow them and would not see the
  // folder behind a link. A path that cannot be resolved counts as no folder.
  auto resolved = platform::canonical_path(path);
  if (!resolved) return false;
  auto meta = platform::metadata_no_follow(*resolved);
  return meta && meta->kind == platform::EntryKind::Folder;
}

}  // namespace

std::vector<std::string> steam_values(std::string_view text, std::string_view key) {
  // Both quotes are part of the match, so "path" does not match a line that starts with
  // "pathname".
  const std::string quoted_key = "\"" + std::string(key) + "\"";
  std::vector<std::string> values;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim_ascii_space(text.substr(0, end));
    // Advances before the checks below, since a skipped line would otherwise be read forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.starts_with(quoted_key)) continue;
    const std::string_view rest = trim_ascii_space(line.substr(quoted_key.size()));
    // The size test comes first: a lone quote is both front and back, and an empty rest has
    // neither.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') continue;
    // The line "path" "D:\\Games" yields D:\Games; an empty quoted value yields an empty string.
    values.push_back(single_backslashes(rest.substr(1, rest.size() - 2)));
  }
  return values;
}

std::optional<std::string> steam_folder() {
  return platform::steam_folder();
}

std::vector<std::string> steam_libraries() {
  auto steam = steam_folder();
  if (!steam) return {};
  std::vector<std::string> libraries;
  // Steam keeps its own folder in whatever case it was once typed, the list in
  // the real one: a library is a repeat when either spelling was seen.
  FolderSet seen;
  const auto add = [&](std::string path) {
    // A NUL would cut the path short where the system reads it; a relative one
    // would be read below the working folder.
    if (path.find('\0') != std::string::npos || !platform::is_absolute_path(path)) return;
    // When no canonical form can be had, only the spelling as given guards against repeats.
    const auto canonical = canonical_form(path);
    if (seen.contains(path) || (canonical && seen.contains(*canonical))) return;
    seen.insert(path);
    if (canonical) seen.insert(*canonical);
    libraries.push_back(std::move(path));
  };
  // Added before the list is read, so Steam's own folder stays first and survives an unreadable
  // list.
  add(*steam);
  auto list = platform::read_file_following_links(steamapps(*steam, "libraryfolders.vdf"));
  if (!list) return libraries;
  for (auto& path : steam_values(*list, "path")) add(std::move(path));
  return libraries;
}

std::vector<SteamInstall> steam_installs(std::span<const std::uint32_t> app_ids) {
  std::vector<SteamInstall> installs;
  for (const auto& library : steam_libraries()) {
    for (const std::uint32_t app_id : app_ids) {
      auto manifest = platform::read_file_following_links(
          steamapps(library, "appmanifest_" + std::to_string(app_id) + ".acf"));
      if (!manifest) continue;
      const auto dirs = steam_values(*manifest, "installdir");
      // Only the first installdir counts, and it must pass as a folder name before it becomes part
      // of a path.
      if (dirs.empty() || !is_usable_folder_name(dirs.front())) continue;
      std::string folder = platform::join_path(steamapps(library, "common"), dirs.front());
      // A manifest alone is not enough: its folder must exist. A game present in two libraries
      // gives two entries.
      if (is_folder(folder)) installs.push_back({app_id, std::move(folder)});
    }
  }
  return installs;
}

SteamLibraryCheck SteamLibraryCheck::load() {
  SteamLibraryCheck check;
  for (const auto& library : steam_libraries()) {
    // Both spellings are stored, so that contains can match a folder against either.
    check.forms_.insert(library);
    if (auto canonical = canonical_form(library)) check.forms_.insert(*canonical);
  }
  return check;
}

bool SteamLibraryCheck::contains(const std::string& folder) const {
  // The spelling as given is tried first, so a folder without a canonical form can still match.
  if (forms_.holds_folder_or_parent_of(folder)) return true;
  const auto canonical = canonical_form(folder);
  return canonical && forms_.holds_folder_or_parent_of(*canonical);
}

bool inside_steam_library(const std::string& folder) {
  return SteamLibraryCheck::load().contains(folder);
}

std::expected<void, std::string> play_on_steam(std::uint32_t app_id) {
  const std::uint32_t ids[] = {app_id};
  // Looks at the disk afresh at each call, so a game removed since the last look gives the
  // not-installed error and no URL is opened.
  if (steam_installs(ids).empty()) return std::unexpected(std::string(keys::steam_not_installed));
  log::info(log::target::steam, "play on steam " + std::to_string(app_id));
  auto opened = open_url_for_player("steam://rungameid/" + std::to_string(app_id));
  if (!opened) return std::unexpected(error_with_detail(keys::steam_failed, opened.error()));
  return {};
}

}  // namespace corvane
