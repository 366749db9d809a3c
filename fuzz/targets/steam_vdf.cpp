// Steam's library list (libraryfolders.vdf) and app manifests (appmanifest_*.acf).
#include "common/folder_name.h"
#include "fuzz/target.h"
#include "steam/steam.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  for (const auto& path : steam_values(text, "path")) {
    fuzz::require(path.size() <= size, "a value is no longer than the file");
  }
  // The verdict itself is not checked: whatever name the input yields, the test only has to get
  // through it without a crash or a sanitizer report.
  for (const auto& dir : steam_values(text, "installdir")) (void)is_usable_folder_name(dir);
  return 0;
}
