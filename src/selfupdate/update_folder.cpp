/*
 * Places, creates and deletes one folder under the launcher's local data folder, with all three
 * steps using the same name.
 */
#include "selfupdate/update_folder.h"

#include "common/launcher_folders.h"
#include "platform/path.h"
#include "update/file_ops.h"

namespace corvane::selfupdate {
namespace {

constexpr const char* kFolderName = "launcher-update";

}  // namespace

std::expected<std::string, std::string> update_folder() {
  auto local = local_data_folder();
  if (!local) return local;
  return platform::join_path(*local, kFolderName);
}

std::expected<std::string, std::string> made_update_folder() {
  return made_local_folder({kFolderName});
}

// When the local data folder cannot be located, nothing is removed and the caller is not told.
void remove_update_folder() {
  // Links inside are removed, never entered; what cannot go stays.
  if (auto folder = update_folder()) (void)update::file_ops::remove_tree(*folder);
}

}  // namespace corvane::selfupdate
