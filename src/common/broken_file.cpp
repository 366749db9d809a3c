#include "common/broken_file.h"

#include "common/clock.h"
#include "common/mask.h"
#include "platform/files.h"
#include "platform/path.h"

namespace corvane {

std::expected<std::string, std::string> keep_broken_file(const std::string& path,
                                                         const std::string& stem) {
  const std::string folder(platform::parent_path(path));
  const std::string dated = stem + ".broken-" + std::to_string(seconds_since_epoch());
  std::string name = dated + ".json";
  // Only a taken name is worth another try; any other failure leaves the file
  // where it is.
  for (int attempt = 2;; ++attempt) {
    auto moved =
        platform::rename_path(path, platform::join_path(folder, name), platform::Replace::No);
    if (moved) return name;
    if (!moved.error().already_exists || attempt > 100) {
      return std::unexpected(mask_profile(moved.error().text()));
    }
    name = dated + "-" + std::to_string(attempt) + ".json";
  }
}

}  // namespace corvane
