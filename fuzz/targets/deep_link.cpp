// Links handed to the launcher by the system: the input's NUL-separated parts
// are the arguments of a start. Any bytes give links or a text, every link
// kept is UTF-8 text, and a link's game id is one the canonical link of that
// game names again.
#include <string>
#include <vector>

#include "common/text.h"
#include "deeplink/deep_link.h"
#include "fuzz/target.h"

using namespace corvane;

namespace {

std::vector<std::string> arguments_of(std::string_view input) {
  std::vector<std::string> arguments;
  while (true) {
    const auto end = input.find('\0');
    arguments.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) return arguments;
    input.remove_prefix(end + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto arguments = arguments_of(fuzz::as_text(data, size));
  for (const std::string& argument : arguments) {
    const auto game = game_of_link(argument);
    if (!game) continue;
    fuzz::require(!game->empty() && game->size() <= 64, "a game id has 1 to 64 characters");
    fuzz::require(game_of_link("ashgrove://game/" + *game) == game,
                  "a game id names itself in its canonical link");
  }
  auto links = links_in_arguments(arguments);
  if (!links) return 0;
  for (const std::string& link : *links) {
    fuzz::require(is_utf8(link), "a kept link is UTF-8 text");
  }
  return 0;
}
