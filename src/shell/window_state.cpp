/*
 * Turns the window's size, position and maximized flag into a line of JSON and back, and keeps
 * that text in the data folder. Loading gives the default state whenever the folder, the file or
 * its text cannot be used, so a caller has no error to handle; saving hands its error back as
 * text. Size and flag are required for a text to be accepted, while the position may be absent.
 */
#include "shell/window_state.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/launcher_folders.h"
#include "common/mask.h"
#include "common/strict_json.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/path.h"

namespace corvane {
namespace {

constexpr const char* kFileName = "window-state.json";
// Far beyond any screen; a larger number is a damaged file, not a window.
constexpr int kLimit = 1 << 20;

// Gives nothing for an absent member, for a non-integer such as 1280.0 or "1280", and for a value
// beyond the limit on either side.
std::optional<int> integer_member(const nlohmann::json& json, const char* name) {
  const auto member = json.find(name);
  if (member == json.end() || !member->is_number_integer()) return std::nullopt;
  // An unsigned number past the signed range would wrap to a small one.
  if (member->is_number_unsigned() && member->get<std::uint64_t>() > kLimit) return std::nullopt;
  const auto value = member->get<std::int64_t>();
  if (value < -kLimit || value > kLimit) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::string window_state_text(const WindowState& state) {
  nlohmann::ordered_json json;
  json["width"] = state.width;
  json["height"] = state.height;
  // A position is written only as a pair; with one coordinate unset, neither reaches the file.
  if (state.x && state.y) {
    json["x"] = *state.x;
    json["y"] = *state.y;
  }
  json["maximized"] = state.maximized;
  return json.dump() + "\n";
}

std::expected<WindowState, std::string> parse_window_state(std::string_view text) {
  auto json = parse_json_strict(text);
  if (!json) return std::unexpected(json.error());
  if (!json->is_object()) return std::unexpected("not a JSON object");
  const auto width = integer_member(*json, "width");
  const auto height = integer_member(*json, "height");
  const auto maximized = json->find("maximized");
  // Zero and negative sizes reject the whole text here, before the minimum is applied; otherwise
  // they would pass as the smallest window.
  if (!width || !height || *width <= 0 || *height <= 0 || maximized == json->end() ||
      !maximized->is_boolean()) {
    return std::unexpected("unexpected window state");
  }
  WindowState state;
  // A positive but small size is raised: 800 x 600 becomes 1024 x 640.
  state.width = std::max(*width, kMinWindowWidth);
  state.height = std::max(*height, kMinWindowHeight);
  state.maximized = maximized->get<bool>();
  // A bad coordinate drops the position but keeps the rest. Negative ones are valid, as on a
  // screen left of the main one.
  const auto x = integer_member(*json, "x");
  const auto y = integer_member(*json, "y");
  if (x && y) {
    state.x = x;
    state.y = y;
  }
  return state;
}

WindowState load_window_state() {
  auto folder = data_folder();
  if (!folder) return {};
  const std::string path = platform::join_path(*folder, kFileName);
  auto text = platform::read_file(path);
  if (!text) {
    // An absent file is normal on a first start, so it is not logged.
    if (!text.error().not_found) {
      log::warn(log::target::lib, "window state not read: " + mask_profile(text.error().text()));
    }
    return {};
  }
  auto state = parse_window_state(*text);
  if (!state) {
    log::warn(log::target::lib, "window state ignored: " + state.error());
    return {};
  }
  return *state;
}

std::expected<void, std::string> save_window_state(const WindowState& state) {
  auto folder = made_data_folder();
  if (!folder) return std::unexpected(folder.error());
  const std::string path = platform::join_path(*folder, kFileName);
  auto written = platform::write_file_atomic(path, path + ".tmp", window_state_text(state));
  if (!written) return std::unexpected(written.error().text());
  return {};
}

}  // namespace corvane
