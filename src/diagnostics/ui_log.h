#pragma once

#include <string_view>

namespace corvane {

// Writes the page's own diagnostic message into the launcher's log: its first
// 500 characters, profile masked, as a warning "ui: {message}".
void ui_log(std::string_view message);

}  // namespace corvane
