// Runs the real launcher executable, as a script or the player would.
#pragma once

#include <string>
#include <vector>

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

}  // namespace corvane::test
