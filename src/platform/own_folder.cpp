/*
 * Builds a chain of real folders below a base path, and clears unwanted regular files out of one
 * folder. Both jobs look at an entry itself without following a link, then act on what that look
 * found. Refusals with no system error behind them share one error form, with code 0.
 */
#include "platform/own_folder.h"

#include "platform/files.h"
#include "platform/path.h"

namespace corvane::platform {
namespace {

OsError refused(std::string op, std::string path, std::string why) {
  return OsError{std::move(op), std::move(path), 0, std::move(why), false};
}

// A link is replaced at most a few times: something that keeps putting one
// back is refused rather than raced forever.
constexpr int kAttempts = 3;

// Each pass looks, changes at most one thing and looks again; success comes only from a look that
// finds a real folder. A link uses up all three passes: removed in the first, replaced by a folder
// in the second, confirmed in the third.
Result<void> make_real_folder(const std::string& path) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto meta = metadata_no_follow(path);
    if (!meta && !meta.error().not_found) return std::unexpected(meta.error());
    if (!meta) {
      // Another thread may make it at the same moment; the next look decides.
      (void)create_folder(path);
      continue;
    }
    if (meta->is_link) {
      if (auto removed = remove_file(path); !removed) return std::unexpected(removed.error());
      continue;
    }
    if (meta->kind == EntryKind::Folder) return {};
    return std::unexpected(
        refused("create folder", path, "something other than a folder is there"));
  }
  return std::unexpected(refused("create folder", path, "keeps changing"));
}

bool is_real_folder(const Result<Metadata>& meta) {
  return meta && !meta->is_link && meta->kind == EntryKind::Folder;
}

}  // namespace

Result<std::string> own_folder(const std::string& base,
                               std::initializer_list<std::string_view> names) {
  std::string path = base;
  // Parents come first: each level is made real before the next name is joined to it.
  for (const std::string_view name : names) {
    path = join_path(path, name);
    if (auto made = make_real_folder(path); !made) return std::unexpected(made.error());
  }
  return path;
}

Result<void> remove_files_except(const std::string& folder,
                                 const std::function<bool(std::string_view name)>& keep) {
  auto meta = metadata_no_follow(folder);
  if (!meta) return std::unexpected(meta.error());
  if (!is_real_folder(meta))
    return std::unexpected(refused("clean up", folder, "not a real folder"));
  auto names = list_folder(folder);
  if (!names) return std::unexpected(names.error());
  for (const auto& name : *names) {
    if (keep(name)) continue;
    const std::string path = join_path(folder, name);
    // The listing gives names only, so the kind is looked up here; an entry gone by now has no
    // metadata and is skipped.
    auto entry = metadata_no_follow(path);
    if (entry && !entry->is_link && entry->kind == EntryKind::File) (void)remove_file(path);
  }
  return {};
}

}  // namespace corvane::platform
