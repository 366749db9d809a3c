/*
 * Turns a request to show a folder into a path and hands it to the desktop opener. Game and save
 * folders are first looked up or checked by name and must then be real folders on disk; the log
 * folder is created on the way instead. Failures come back as error keys, with detail text where a
 * lower layer supplied some.
 */
#include "folders/folders.h"

#include "common/error_key.h"
#include "common/folder_name.h"
#include "common/launcher_folders.h"
#include "desktop/opener.h"
#include "library/known_folders.h"
#include "platform/files.h"
#include "platform/path.h"

namespace corvane {
namespace {

std::expected<void, std::string> open_in_file_manager(const std::string& folder) {
  auto opened = open_folder_for_player(folder);
  if (!opened) return std::unexpected(error_with_detail(keys::folder_open_failed, opened.error()));
  return {};
}

// Only a real folder goes to the file manager: given a file it would run the
// file's default action (start an .exe), and a link may lead anywhere.
std::expected<void, std::string> open_existing(const std::string& folder) {
  auto meta = platform::metadata_no_follow(folder);
  if (!meta || meta->is_link || meta->kind != platform::EntryKind::Folder)
    return std::unexpected(std::string(keys::folder_gone));
  return open_in_file_manager(folder);
}

}  // namespace

std::expected<void, std::string> open_folder(const std::string& dir) {
  const auto known = resolve_known_folder(dir);
  if (!known) return std::unexpected(std::string(keys::folder_unknown));
  // The path opened is the one the lookup returned, not the caller's own spelling.
  return open_existing(*known);
}

std::expected<void, std::string> open_save_folder(const std::string& name) {
  const auto root = save_root();
  // The name is checked before it is joined to the save root.
  if (!is_usable_folder_name(name) || !root)
    return std::unexpected(std::string(keys::folder_unknown));
  return open_existing(platform::join_path(*root, name));
}

std::expected<void, std::string> open_log_folder() {
  // Asked first, so that having no log folder at all gives the bare key, while a failed creation
  // adds its detail.
  if (!log_folder()) return std::unexpected(std::string(keys::log_folder));
  auto folder = made_log_folder();
  if (!folder) return std::unexpected(error_with_detail(keys::log_folder, folder.error()));
  return open_in_file_manager(*folder);
}

}  // namespace corvane
