// The build information a game folder carries, read to recognise the game.
#include "fuzz/target.h"
#include "library/game_folder.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  if (auto metadata = parse_build_metadata(text)) {
    const std::string version = numeric_version(metadata->numeric_version);
    fuzz::require(version.find_first_not_of("0123456789.") == std::string::npos,
                  "a numeric version holds digits and dots only");
  }
  (void)numeric_version(text);
  return 0;
}
