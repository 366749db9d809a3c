/*
 * Ends the process after a short delay and answers the folder picker without a window, in
 * development builds from an environment variable.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "desktop/shell.h"
#include "platform/environment.h"

namespace corvane {

void exit_in_half_a_second() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
    // written out first.
    std::fflush(nullptr);
    std::_Exit(0);
  }).detach();
}

std::optional<std::string> folder_given_for_picker() {
#ifdef CORVANE_DEV
  auto answer = platform::environment_variable("CORVANE_PICK_FOLDER");
  if (answer && !answer->empty()) return answer;
#endif
  return std::nullopt;
}

std::expected<std::optional<std::string>, std::string> HeadlessShell::pick_folder(
    const std::string& /*title*/) {
  return folder_given_for_picker();
}

void HeadlessShell::exit_soon() { exit_in_half_a_second(); }

}  // namespace corvane
