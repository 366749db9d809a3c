#include "common/strict_json.h"

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace corvane {

std::expected<nlohmann::json, std::string> parse_json_strict(std::string_view text) {
  using nlohmann::json;
  // One set of member names per object being read; the parser reports keys
  // before the value that follows them.
  std::vector<std::set<std::string>> open_objects;
  std::string repeated;
  auto watch = [&](int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
          repeated = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    json value = json::parse(text.begin(), text.end(), watch);
    if (!repeated.empty()) return std::unexpected("repeated member \"" + repeated + "\"");
    return value;
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace corvane
