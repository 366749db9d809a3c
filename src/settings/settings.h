// The player's choices in "settings.json". Nothing is kept in memory: every
// reader reads the file, every change reads, changes and writes it whole.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct Throttle;

struct Settings {
  std::optional<std::string> library_dir;
  std::vector<std::string> located_dirs;
  bool show_adult = false;
  std::vector<std::string> pending_installs;
  std::uint64_t download_limit = 0;
  std::vector<std::string> dismissed_dirs;

  bool operator==(const Settings&) const = default;
};

// What the page sees: the effective library folder, never the pending or
// dismissed folders.
struct SettingsView {
  std::optional<std::string> library_dir;
  std::vector<std::string> located_dirs;
  bool show_adult = false;
  std::uint64_t download_limit = 0;
};

inline constexpr std::uint64_t kMinDownloadLimit = 250000;

// Creates the data folder on the way; error text when it cannot.
std::expected<std::string, std::string> settings_path();

// Defaults for a missing file. A damaged file is moved aside as
// "settings.broken-{seconds}.json" and read as defaults, but only under the
// change lock and only while it is still damaged. Other read failures answer
// their text.
std::expected<Settings, std::string> read_settings(const std::string& path);

// Error text on failure, with "settings.json" untouched.
std::expected<void, std::string> write_settings(const std::string& path, const Settings& settings);

// "error.settings.unreadable|{detail}" on failure: a change never overwrites a
// file that merely could not be read at that moment.
std::expected<Settings, std::string> load_settings_strict();

// Defaults and a warning on failure; for readers that change nothing.
Settings load_settings_lenient();

// "error.settings.save|{detail}" on failure.
std::expected<void, std::string> save_settings(const Settings& settings);

// Loads strictly, lets `change` edit the settings and saves them when it
// answers true. Changes run one at a time, across launcher processes too.
std::expected<Settings, std::string> change_settings(const std::function<bool(Settings&)>& change);

std::optional<std::string> default_library_dir();
std::optional<std::string> effective_library_dir(const Settings& settings);
SettingsView settings_view(const Settings& settings);
nlohmann::ordered_json view_json(const SettingsView& view);

// Commands.
SettingsView get_settings();
std::expected<SettingsView, std::string> set_show_adult(bool value);
std::expected<SettingsView, std::string> set_download_limit(Throttle& throttle,
                                                            std::uint64_t value);

// The install job's notes: the target goes into `pendingInstalls` before the
// install starts, and out of it (into `locatedDirs` when it lies outside the
// library folder) once the install is finished.
std::expected<void, std::string> note_pending_install(std::string_view dir);
std::expected<void, std::string> remember_installed(std::string_view dir);

}  // namespace corvane
