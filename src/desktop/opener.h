// Opening folders and URLs for the player. In development builds
// CORVANE_OPEN_WITH names a program that is started with the folder or URL as
// its one argument instead, so tests and scripts can stand in for the browser,
// the file manager and Steam.
#pragma once

#include <expected>
#include <string>

namespace corvane {

// Error text when the handler could not be started.
std::expected<void, std::string> open_folder_for_player(const std::string& folder);
std::expected<void, std::string> open_url_for_player(const std::string& url);

}  // namespace corvane
