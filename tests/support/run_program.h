// Runs the real launcher executable, as a script or the player would.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace corvane::test {

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` in the current environment, capturing both streams.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args);

inline ProgramRun run_corvane(const std::vector<std::string>& args) {
  return run_program(CORVANE_EXE, args);
}

// Ends a started child at once, as a crash or a power cut would, and waits
// until it is gone.
void kill_program(platform::Process& process);

}  // namespace corvane::test
