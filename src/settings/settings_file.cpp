/*
 * Converts between the settings file's JSON text and Settings. Parsing checks each member's type
 * before reading it and stops at the first wrong one, so a caller gets either complete settings or
 * a description, never a half-read mix. Members it does not know are ignored, and since
 * serializing starts from Settings alone, they are gone after the next write. A member added to
 * Settings therefore needs a line in both directions.
 */
#include "settings/settings_file.h"

#include <nlohmann/json.hpp>

#include "common/strict_json.h"

namespace corvane {
namespace {

using nlohmann::json;

std::string wrong_type(std::string_view member, std::string_view expected) {
  return "member \"" + std::string(member) + "\" is not " + std::string(expected);
}

// A member that is absent or null keeps its default.
const json* member(const json& object, const char* name) {
  // Treating null like an absent member lets the null that serialize_settings writes for an unset
  // library folder read back as unset.
  auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A NUL would cut the path short where the system reads it, so that the
// folder compared would not be the folder used.
std::expected<void, std::string> read_path(std::string_view name, const json& item) {
  // get_ref throws on anything but a string, so callers check is_string first.
  if (item.get_ref<const std::string&>().find('\0') != std::string::npos) {
    return std::unexpected("member \"" + std::string(name) + "\" holds a path with a NUL");
  }
  return {};
}

// Appends the items in file order, duplicates included. After an error `out` may hold the items
// read so far; parse_settings then drops its settings as a whole.
std::expected<void, std::string> read_list(const json& object, const char* name,
                                           std::vector<std::string>& out) {
  const json* value = member(object, name);
  if (value == nullptr) return {};
  if (!value->is_array()) return std::unexpected(wrong_type(name, "an array of strings"));
  for (const auto& item : *value) {
    if (!item.is_string()) return std::unexpected(wrong_type(name, "an array of strings"));
    if (auto path = read_path(name, item); !path) return std::unexpected(path.error());
    out.push_back(item.get<std::string>());
  }
  return {};
}

}  // namespace

std::expected<Settings, std::string> parse_settings(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  const json& object = *parsed;
  if (!object.is_object())
    return std::unexpected(std::string("the settings are not a JSON object"));

  Settings settings;
  if (const json* dir = member(object, "libraryDir")) {
    if (!dir->is_string()) return std::unexpected(wrong_type("libraryDir", "a string"));
    if (auto path = read_path("libraryDir", *dir); !path) return std::unexpected(path.error());
    settings.library_dir = dir->get<std::string>();
  }
  if (auto ok = read_list(object, "locatedDirs", settings.located_dirs); !ok)
    return std::unexpected(ok.error());
  if (const json* adult = member(object, "showAdult")) {
    if (!adult->is_boolean()) return std::unexpected(wrong_type("showAdult", "a boolean"));
    settings.show_adult = adult->get<bool>();
  }
  if (auto ok = read_list(object, "pendingInstalls", settings.pending_installs); !ok)
    return std::unexpected(ok.error());
  if (const json* limit = member(object, "downloadLimit")) {
    // Negative numbers fail here, and so do numbers written with a fraction or exponent: 500000 is
    // accepted, 500000.0 and 5e5 are not.
    if (!limit->is_number_unsigned()) {
      return std::unexpected(wrong_type("downloadLimit", "an unsigned integer"));
    }
    settings.download_limit = limit->get<std::uint64_t>();
    // The same rule as a change: a limit this low would all but stop downloads.
    if (settings.download_limit != 0 && settings.download_limit < kMinDownloadLimit) {
      return std::unexpected("member \"downloadLimit\" is below " +
                             std::to_string(kMinDownloadLimit) + " and not 0");
    }
  }
  if (auto ok = read_list(object, "dismissedDirs", settings.dismissed_dirs); !ok)
    return std::unexpected(ok.error());
  return settings;
}

std::expected<std::string, std::string> serialize_settings(const Settings& settings) {
  // ordered_json keeps the members in the order they are assigned below; plain json would sort
  // them by name.
  nlohmann::ordered_json out;
  out["libraryDir"] =
      settings.library_dir ? nlohmann::ordered_json(*settings.library_dir) : nullptr;
  out["locatedDirs"] = settings.located_dirs;
  out["showAdult"] = settings.show_adult;
  out["pendingInstalls"] = settings.pending_installs;
  out["downloadLimit"] = settings.download_limit;
  out["dismissedDirs"] = settings.dismissed_dirs;
  // dump throws on invalid UTF-8 by default; catching it here turns that into the error text
  // callers expect.
  try {
    return out.dump(2);
  } catch (const nlohmann::json::exception& e) {
    // A path that is not valid UTF-8 cannot be written as JSON text.
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace corvane
