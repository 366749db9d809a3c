// The plain-text report the player pastes into a support chat: version,
// library set-up, every game with its state, the end of the launcher's log and
// of the most recently used game's own log. The profile folder is masked
// everywhere, so the report never reveals the user's name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class Guard;

std::string diagnostics_report(Guard& guard, std::span<const std::uint32_t> steam_app_ids);

// The last `count` lines of `text` (a final line feed ends the last line, it
// does not start an empty one); carriage returns before line feeds are dropped.
std::vector<std::string> last_lines(std::string_view text, size_t count);


}  // namespace corvane
