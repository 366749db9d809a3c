#include "selfupdate/update_folder.h"

#include "common/launcher_folders.h"
#include "platform/files.h"
#include "platform/path.h"

namespace corvane::selfupdate {
namespace {

constexpr const char* kFolderName = "launcher-update";

// Depth first, each entry in its own step, links removed and never entered.
void remove_tree(const std::string& path) {
  auto meta = platform::metadata_no_follow(path);
  if (!meta) return;
  if (meta->is_link || meta->kind != platform::EntryKind::Folder) {
    // A link to a folder is a folder entry on Windows.
    if (!platform::remove_file(path) && meta->is_link) (void)platform::remove_empty_folder(path);
    return;
  }
  if (auto names = platform::list_folder(path)) {
    for (const std::string& name : *names) remove_tree(platform::join_path(path, name));
  }
  (void)platform::remove_empty_folder(path);
}

}  // namespace

std::expected<std::string, std::string> update_folder() {
  auto local = local_data_folder();
  if (!local) return local;
  return platform::join_path(*local, kFolderName);
}

std::expected<std::string, std::string> made_update_folder() {
  return made_local_folder({kFolderName});
}

void remove_update_folder() {
  if (auto folder = update_folder()) remove_tree(*folder);
}

}  // namespace corvane::selfupdate
