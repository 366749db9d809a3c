// The launcher's window on Linux: GTK 3 and WebKitGTK.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// Opens the window, or hands the command line to the launcher that already
// runs for this user (one that started a moment before this one). `args`
// holds the program path first. Answers the exit code.
int run_window_shell(const std::vector<std::string>& args);

}  // namespace corvane
