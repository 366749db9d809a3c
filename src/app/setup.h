#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/managed_state.h"

namespace corvane {

// Starts the log: "launcher.log" in the log folder, and standard output unless
// standard output must stay free for answers.
void start_logging(bool standard_output);

// The links the process was started with, or why they could not be told.
using StartLinks = std::expected<std::vector<std::string>, std::string>;

// The set-up step: the start-up line, the start links, the download limit
// from the settings, and the recovery of interrupted folder changes in the
// background. Fails, and the launcher does not start, when the start links
// could not be told.
std::expected<void, std::string> run_setup(App& app, const StartLinks& start_links);

}  // namespace corvane
