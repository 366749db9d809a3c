/*
 * Builds the paths of the launcher's own folders and, in the "made" variants, creates them too.
 * The plain functions only join names onto a known folder, so they touch no disk entry of the
 * launcher's. The "made" ones all end in one helper that works from the known folder down, and the
 * first step that fails ends the call with its error text.
 */
#include "common/launcher_folders.h"

#include "common/identity.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/own_folder.h"
#include "platform/path.h"

namespace corvane {
namespace {

std::expected<std::string, std::string> made_below(platform::KnownFolder known,
                                                   std::initializer_list<std::string_view> below) {
  auto base = platform::known_folder(known);
  if (!base) return std::unexpected(base.error().text());
  // The known folder is the system's and may lie behind a link; it only has to exist.
  if (auto made = platform::create_folders(*base); !made)
    return std::unexpected(made.error().text());
  // The application's folder has to be a real one before the next call takes it as its base. With
  // an empty `below`, that next call names no further level.
  if (auto app = platform::own_folder(*base, {kAppId}); !app)
    return std::unexpected(app.error().text());
  auto folder = platform::own_folder(platform::join_path(*base, kAppId), below);
  if (!folder) return std::unexpected(folder.error().text());
  return *folder;
}

}  // namespace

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

std::expected<std::string, std::string> made_data_folder() {
  return made_below(platform::KnownFolder::RoamingAppData, {});
}

std::expected<std::string, std::string> made_local_folder() {
  return made_below(platform::KnownFolder::LocalAppData, {});
}

// Uses the same "logs" as `log_folder`; the two must stay equal, or the path reported and the path
// created would differ.
std::expected<std::string, std::string> made_log_folder() {
  return made_local_folder({"logs"});
}

std::expected<std::string, std::string> made_local_folder(
    std::initializer_list<std::string_view> below) {
  return made_below(platform::KnownFolder::LocalAppData, below);
}

}  // namespace corvane
