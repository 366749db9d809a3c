// The file's JSON shape, apart from where the file lives.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace corvane {

// Parse failures and members of the wrong type answer a description.
std::expected<Settings, std::string> parse_settings(std::string_view text);

// Pretty JSON with a two-space indent, members in their fixed order.
std::expected<std::string, std::string> serialize_settings(const Settings& settings);

}  // namespace corvane
