// What the process was started with: its arguments and its environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

// The program's arguments as UTF-8, the program path first.
std::vector<std::string> program_arguments(int argc, char** argv);

// The variable's value as UTF-8; none when unset.
std::optional<std::string> environment_variable(const char* name);

}  // namespace corvane::platform
