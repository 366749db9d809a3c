#pragma once

#include "app/managed_state.h"

namespace corvane {

// Starts the log: "launcher.log" in the log folder, and standard output unless
// standard output must stay free for answers.
void start_logging(bool standard_output);

// The set-up step: the start-up line, the download limit from the settings,
// and the recovery of interrupted folder changes in the background.
void run_setup(App& app);

}  // namespace corvane
