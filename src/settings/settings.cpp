/*
 * Reads, changes and writes the settings file, and turns its content into what the page sees.
 * Plain reads take no lock unless the text turns out damaged; changes go through change_settings,
 * which holds the change lock from its read to its write. The commands at the end are small edits
 * passed to change_settings as lambdas, whose true or false decides whether anything is written.
 * Inner functions answer plain error text, and the load, save and change functions put an error
 * key in front of it.
 */
#include "settings/settings.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "common/broken_file.h"
#include "common/change_lock.h"
#include "common/error_key.h"
#include "common/launcher_folders.h"
#include "common/mask.h"
#include "common/throttle.h"
#include "guard/guard_key.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "settings/settings_file.h"

namespace corvane {
namespace {

// One mutex for the whole process, made on first use. The recovery in read_settings and every
// change_settings call must share it, or a damaged file could be moved while a change is under
// way.
std::mutex& change_mutex() {
  static std::mutex lock;
  return lock;
}

void set_broken_file_aside(const std::string& path, const std::string& why) {
  auto kept = keep_broken_file(path, "settings");
  if (kept) {
    log::warn(log::target::settings,
              "settings file was unreadable (" + why + "); kept as " + *kept);
  } else {
    log::warn(log::target::settings, "settings file was unreadable (" + why +
                                         "); it could not be moved aside: " + kept.error());
  }
}

// Keeps three outcomes apart: the text, an empty optional for a missing file, and an error for any
// other failure. Only the missing file may become defaults; taking a failed read for a missing
// file would let the next change write defaults over the player's choices.
std::expected<std::optional<std::string>, std::string> read_text(const std::string& path) {
  auto text = platform::read_file(path);
  if (!text && text.error().not_found) return std::optional<std::string>{};
  if (!text) return std::unexpected(text.error().text());
  return std::move(*text);
}

// What the file holds, with a damaged file set aside. The caller holds the
// change lock, so the damaged bytes read here are the very ones moved away.
std::expected<Settings, std::string> read_holding_lock(const std::string& path) {
  auto text = read_text(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return Settings{};  // a missing file is normal on first start
  auto settings = parse_settings(**text);
  if (settings) return settings;
  set_broken_file_aside(path, settings.error());
  return Settings{};
}

std::string temp_path_for(const std::string& path) {
  // "settings.json" becomes "settings.json.tmp": the extension replaced by "json.tmp".
  return path + ".tmp";
}

}  // namespace

std::expected<std::string, std::string> settings_path() {
  auto folder = made_data_folder();
  if (!folder) return std::unexpected(folder.error());
  return platform::join_path(*folder, "settings.json");
}

// The first read runs without the lock, so readers do not wait for changes as long as the file
// parses. Only damaged text leads to the lock and a second read.
std::expected<Settings, std::string> read_settings(const std::string& path) {
  auto text = read_text(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return Settings{};
  if (auto settings = parse_settings(**text)) return settings;
  // A change may have replaced the damaged file since it was read here; its
  // new content must not be the one moved aside.
  auto hold = take_change_lock(change_mutex(), path);
  if (!hold) return std::unexpected(hold.error());
  return read_holding_lock(path);
}

// The text is built before the file is touched, so settings that cannot be turned into JSON fail
// without a write.
std::expected<void, std::string> write_settings(const std::string& path, const Settings& settings) {
  auto text = serialize_settings(settings);
  if (!text) return std::unexpected(text.error());
  if (auto written = platform::write_file_atomic(path, temp_path_for(path), *text); !written) {
    return std::unexpected(written.error().text());
  }
  return {};
}

// Where the file is, then what it holds; either failure as text.
std::expected<Settings, std::string> locate_and_read() {
  auto path = settings_path();
  if (!path) return std::unexpected(path.error());
  return read_settings(*path);
}

std::expected<Settings, std::string> load_settings_strict() {
  auto settings = locate_and_read();
  if (!settings)
    return std::unexpected(error_with_detail(keys::settings_unreadable, settings.error()));
  return settings;
}

Settings load_settings_lenient() {
  auto settings = locate_and_read();
  if (settings) return *settings;
  log::warn(log::target::settings,
            "settings unreadable, using defaults for now: " + mask_profile(settings.error()));
  return Settings{};
}

std::expected<void, std::string> save_settings(const Settings& settings) {
  auto path = settings_path();
  auto saved = path ? write_settings(*path, settings) : std::unexpected(path.error());
  if (!saved) return std::unexpected(error_with_detail(keys::settings_save, saved.error()));
  return {};
}

// The lock lasts until the function returns, so a second change starts from what the first one
// saved and neither is lost. `change` runs while the lock is held and therefore must not start
// another settings change itself.
std::expected<Settings, std::string> change_settings(const std::function<bool(Settings&)>& change) {
  auto path = settings_path();
  if (!path) return std::unexpected(error_with_detail(keys::settings_unreadable, path.error()));
  auto hold = take_change_lock(change_mutex(), *path);
  if (!hold) return std::unexpected(error_with_detail(keys::settings_save, hold.error()));
  auto settings = read_holding_lock(*path);
  if (!settings)
    return std::unexpected(error_with_detail(keys::settings_unreadable, settings.error()));
  // False skips the write but is still a success: the caller gets the settings as read, with
  // whatever `change` did to them in memory.
  if (!change(*settings)) return settings;
  if (auto saved = write_settings(*path, *settings); !saved)
    return std::unexpected(error_with_detail(keys::settings_save, saved.error()));
  return settings;
}

std::optional<std::string> default_library_dir() {
  auto profile = platform::known_folder(platform::KnownFolder::Profile);
  if (!profile) return std::nullopt;
  return platform::join_path(platform::join_path(*profile, "Games"), "Ashgrove");
}

// The player's own folder wins over the default. The result is empty only when none is chosen and
// the profile folder cannot be found either.
std::optional<std::string> effective_library_dir(const Settings& settings) {
  return settings.library_dir ? settings.library_dir : default_library_dir();
}

SettingsView settings_view(const Settings& settings) {
  return SettingsView{effective_library_dir(settings), settings.located_dirs, settings.show_adult,
                      settings.download_limit};
}

nlohmann::ordered_json view_json(const SettingsView& view) {
  nlohmann::ordered_json out;
  // An unknown folder is written as null rather than left out, so the page finds the member in
  // either case.
  out["libraryDir"] = view.library_dir ? nlohmann::ordered_json(*view.library_dir) : nullptr;
  out["locatedDirs"] = view.located_dirs;
  out["showAdult"] = view.show_adult;
  out["downloadLimit"] = view.download_limit;
  return out;
}

SettingsView get_settings() {
  return settings_view(load_settings_lenient());
}

std::expected<SettingsView, std::string> set_show_adult(bool value) {
  auto changed = change_settings([&](Settings& s) {
    s.show_adult = value;
    return true;
  });
  if (!changed) return std::unexpected(changed.error());
  return settings_view(*changed);
}

std::expected<SettingsView, std::string> set_download_limit(Throttle& throttle,
                                                            std::uint64_t value) {
  // Zero stands for no limit and passes; 1 to 249999 is refused before the file is read, and
  // 250000 is the lowest real limit.
  if (value != 0 && value < kMinDownloadLimit) return std::unexpected(std::string(keys::generic));
  auto changed = change_settings([&](Settings& s) {
    s.download_limit = value;
    return true;
  });
  if (!changed) return std::unexpected(changed.error());
  // Set only after the save succeeded, so a failed change leaves the running downloads at their
  // earlier limit.
  throttle.bytes_per_second.store(value);
  // Whole-number division drops the rest: 250000 is logged as "250 kB/s" and 1999999 as "1999
  // kB/s".
  const std::string limit = value == 0 ? "none" : std::to_string(value / 1000) + " kB/s";
  log::info(log::target::settings, "download speed limit: " + limit);
  return settings_view(*changed);
}

std::expected<void, std::string> note_pending_install(std::string_view dir) {
  auto changed = change_settings([&](Settings& s) {
    const auto before = s.pending_installs;
    // Removing before appending keeps the folder listed once, at the end. With A and B noted,
    // noting A again gives B, A and is saved; noting B again gives A, B as before, so nothing is
    // written.
    remove_folder(s.pending_installs, dir);
    s.pending_installs.emplace_back(dir);
    return s.pending_installs != before;
  });
  if (!changed) return std::unexpected(changed.error());
  return {};
}

std::expected<void, std::string> remember_installed(std::string_view dir) {
  auto changed = change_settings([&](Settings& s) {
    const auto before = s;
    remove_folder(s.pending_installs, dir);
    const auto library = effective_library_dir(s);
    // Only a folder directly inside the library counts. With the library at "D:/Games",
    // "D:/Games/One" is in it, while "D:/Games/More/One" is not and gets listed in located_dirs.
    const bool in_library = library && same_folder(platform::parent_path(dir), *library);
    if (!in_library && !contains_folder(s.located_dirs, dir)) s.located_dirs.emplace_back(dir);
    // Compares the whole settings because either list may have changed; a folder that was neither
    // pending nor newly located causes no write.
    return s != before;
  });
  if (!changed) return std::unexpected(changed.error());
  return {};
}

}  // namespace corvane
