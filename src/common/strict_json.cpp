#include "common/strict_json.h"

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace corvane {
namespace {

template <class json>
std::expected<json, std::string> parse_strict(std::string_view text) {
  // One set of member names per object being read; the parser reports keys
  // before the value that follows them.
  std::vector<std::set<std::string>> open_objects;
  std::string repeated;
  auto watch = [&](int /*depth*/, typename json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.back().insert(parsed.template get<std::string>()).second &&
            repeated.empty()) {
          repeated = parsed.template get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  // The parser takes a NUL byte for the end of the input and would accept a
  // document with anything at all behind one. No JSON text holds a raw NUL.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected("unexpected NUL byte at offset " + std::to_string(nul));
  }
  try {
    json value = json::parse(text.begin(), text.end(), watch);
    if (!repeated.empty()) return std::unexpected("repeated member \"" + repeated + "\"");
    return value;
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_strict(std::string_view text) {
  return parse_strict<nlohmann::json>(text);
}

std::expected<nlohmann::ordered_json, std::string> parse_ordered_json_strict(
    std::string_view text) {
  return parse_strict<nlohmann::ordered_json>(text);
}

}  // namespace corvane
