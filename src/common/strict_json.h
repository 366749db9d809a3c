// JSON parsing that refuses a repeated member, so that a document cannot say
// two things at once and have the reader silently pick one.
#pragma once

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace corvane {

// The parsed value, or the parser's description of what is wrong.
std::expected<nlohmann::json, std::string> parse_json_strict(std::string_view text);

// The same, keeping the members of every object in the order of the text.
std::expected<nlohmann::ordered_json, std::string> parse_ordered_json_strict(std::string_view text);

}  // namespace corvane
