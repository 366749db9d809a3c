#include "common/launcher_folders.h"

#include "common/identity.h"
#include "platform/folders.h"
#include "platform/path.h"

namespace corvane {

std::expected<std::string, std::string> data_folder() {
  auto roaming = platform::known_folder(platform::KnownFolder::RoamingAppData);
  if (!roaming) return std::unexpected(roaming.error().text());
  return platform::join_path(*roaming, kAppId);
}

std::expected<std::string, std::string> local_data_folder() {
  auto local = platform::known_folder(platform::KnownFolder::LocalAppData);
  if (!local) return std::unexpected(local.error().text());
  return platform::join_path(*local, kAppId);
}

std::expected<std::string, std::string> log_folder() {
  auto local = local_data_folder();
  if (!local) return local;
  return platform::join_path(*local, "logs");
}

}  // namespace corvane
