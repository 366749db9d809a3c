// Where the launcher keeps its own files.
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane {

// The roaming data folder of the application (settings, window state, caches
// of other modules). Not created here.
std::expected<std::string, std::string> data_folder();

// The application's folder in the local application data (caches that stay on
// this PC). Not created here.
std::expected<std::string, std::string> local_data_folder();

// The log folder below the local application data. Not created here.
std::expected<std::string, std::string> log_folder();

// The same folders made ready for writing: created when missing, and each
// level the launcher owns (the application's folder and those below it) a
// real folder. A link found in the place of one is replaced by a real folder
// and what it pointed to is left alone; any other entry there is an error.
// Everything the launcher writes or cleans up in its folders goes through
// these, so that nothing it does lands in a folder a link leads to.
std::expected<std::string, std::string> made_data_folder();
std::expected<std::string, std::string> made_local_folder();
std::expected<std::string, std::string> made_log_folder();

// A folder below the launcher's local application-data folder, made ready as
// above: {"content", "files"} for the content cache, {"manifests"} for kept
// game manifests, {"launcher-update"} for the launcher's own update.
std::expected<std::string, std::string> made_local_folder(
    std::initializer_list<std::string_view> below);

}  // namespace corvane
