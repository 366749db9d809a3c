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

}  // namespace corvane
