// The launcher's window on Linux: GTK 3 and WebKitGTK.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Opens the window, or hands the command line to the launcher that already
// runs for this user. `args` holds the program path first. Answers the exit code.
int run_window_shell(const std::vector<std::string>& args);

// `corvane call ...` served by the running launcher, so that there is one
// job slot and one folder guard per user: its exit code, or nothing when no
// launcher runs.
std::optional<int> call_running_launcher(const std::vector<std::string>& args);

}  // namespace corvane
