/*
 * Runs a program through the shell with both streams sent to files in a temporary folder, and
 * reads them back once the shell has returned.
 */
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "support/isolated_home.h"
#include "support/run_program.h"

namespace corvane::test {
namespace {

// Single quotes keep every byte literal for the POSIX shell.
std::string quoted(const std::string& word) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args) {
  TempDir streams;
  const auto out = streams.path() / "out";
  const auto err = streams.path() / "err";
  std::string command = quoted(program);
  for (const auto& arg : args) command += " " + quoted(arg);
  command += " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
  const int status = std::system(command.c_str());
  ProgramRun run;
  // -1 means no normal exit, as when a signal ended the process std::system waited for.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_text(out);
  run.err = read_text(err);
  return run;
}

void kill_program(platform::Process& process) {
  ::kill(static_cast<pid_t>(process.pid()), SIGKILL);
  (void)process.wait();
}

}  // namespace corvane::test
