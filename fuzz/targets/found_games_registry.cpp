// The registry of the studio's games in the save root, written by the games.
#include "fuzz/target.h"
#include "library/found_games.h"
#include "platform/path.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto& folder : registry_folders(fuzz::as_text(data, size))) {
    fuzz::require(platform::is_absolute_path(folder), "a registry folder is absolute");
  }
  return 0;
}
