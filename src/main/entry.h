#pragma once

#include <string>
#include <vector>

namespace corvane {

inline constexpr std::string_view kSignOutOnUninstall = "--sign-out-on-uninstall";

// The process entry; `args` holds the program path first. Answers the exit code.
int run_process(const std::vector<std::string>& args);

}  // namespace corvane
