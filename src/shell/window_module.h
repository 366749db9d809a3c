// The window (GTK, WebKit and the page built into it) is a module of its own,
// loaded only when a window is to open: a `corvane call`, a start that hands
// its command line to a running launcher and the uninstaller's sign-out load
// none of its libraries.
#pragma once

#include <string>
#include <vector>

// The module's one entry: runs the launcher's window with the program's
// arguments (its path first) and answers the exit code. Never throws.
extern "C" int corvane_window_main(int argc, char** argv);

namespace corvane {

inline constexpr char kWindowMain[] = "corvane_window_main";

// Loads the module from its place relative to the program's own folder and
// runs its entry.
// Answers the exit code; a module that is missing or does not load ends the
// start with the reason.
int run_window_module(const std::vector<std::string>& args);

}  // namespace corvane
