// Where the launcher keeps its own files.
#pragma once

#include <expected>
#include <string>

namespace corvane {

// The roaming data folder of the application (settings, window state, caches
// of other modules). Not created here.
std::expected<std::string, std::string> data_folder();

// The application's folder in the local application data (caches that stay on
// this PC). Not created here.
std::expected<std::string, std::string> local_data_folder();

// The log folder below the local application data. Not created here.
std::expected<std::string, std::string> log_folder();

}  // namespace corvane
