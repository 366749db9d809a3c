#pragma once

#include "app/managed_state.h"

namespace corvane {

// Starts the log: "launcher.log" in the log folder, and standard output unless
// standard output must stay free for answers.
void start_logging(bool standard_output);

// The set-up step: the start-up line, then the download limit from the settings.
void run_setup(App& app);

}  // namespace corvane
