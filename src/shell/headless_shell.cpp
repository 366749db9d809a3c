#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/environment.h"
#include "shell/shell.h"

namespace corvane {

std::expected<std::optional<std::string>, std::string> HeadlessShell::pick_folder(
    const std::string& /*title*/) {
#ifdef CORVANE_DEV
  auto answer = platform::environment_variable("CORVANE_PICK_FOLDER");
  if (answer && !answer->empty()) return answer;
#endif
  return std::optional<std::string>{};
}

// Nothing is left to wind down that the next start would not find: the
// process simply ends once the answer has been printed.
void HeadlessShell::exit_soon() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::fflush(nullptr);
    std::_Exit(0);
  }).detach();
}

}  // namespace corvane
