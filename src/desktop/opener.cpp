#include "desktop/opener.h"

#include <optional>

#include "platform/environment.h"
#include "platform/opener.h"
#include "platform/process.h"

namespace corvane {
namespace {

std::optional<std::string> stand_in_opener() {
#ifdef CORVANE_DEV
  auto program = platform::environment_variable("CORVANE_OPEN_WITH");
  // A variable set to an empty string counts as unset, so the platform's opener is used.
  if (program && !program->empty()) return program;
#endif
  return std::nullopt;
}

std::expected<void, std::string> start_stand_in(const std::string& program,
                                                const std::string& target) {
  // Not waited for: the stand-in runs on its own, as a browser would.
  auto started = platform::start_detached(program, {target});
  if (!started) return std::unexpected(started.error().text());
  return {};
}

std::expected<void, std::string> text_error(platform::Result<void> result) {
  if (!result) return std::unexpected(result.error().text());
  return {};
}

}  // namespace

std::expected<void, std::string> open_folder_for_player(const std::string& folder) {
  if (auto program = stand_in_opener()) return start_stand_in(*program, folder);
  return text_error(platform::open_folder(folder));
}

std::expected<void, std::string> open_url_for_player(const std::string& url) {
  if (auto program = stand_in_opener()) return start_stand_in(*program, url);
  return text_error(platform::open_url(url));
}

}  // namespace corvane
