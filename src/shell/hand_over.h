// A later start of the program hands its command line to the launcher that
// already runs for this user, as the single-instance facility does: through
// GApplication on the session bus, with GIO alone, so that a start which
// shows no window of its own loads none of the window's libraries.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// When a launcher runs for this user: hands it `args` (the program path
// first) and answers the exit status it sets, once it has finished with them
// (a `corvane call` is answered there). Nothing when no launcher runs.
std::optional<int> hand_over_to_running_launcher(const std::vector<std::string>& args);

}  // namespace corvane
