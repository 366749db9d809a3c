#include "update/remove.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/case_mapping.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/path.h"
#include "update/file_ops.h"
#include "update/folder_tree.h"
#include "update/owner.h"
#include "update/plan.h"
#include "update/restore.h"
#include "update/swap.h"

namespace corvane::update {
namespace {

using FoldKeys = std::unordered_set<std::string>;

constexpr std::string_view kBuildDescription = "/StreamingAssets/Meta/build-metadata.json";

// Every entry below `root` that is not a plain folder, with its "/" path
// relative to root; links are reported, never entered. False when some
// folder could not be read, so that a count may be short.
bool walk(const std::string& root, const std::string& prefix,
          const std::function<void(const std::string&, const platform::Metadata&)>& visit) {
  auto names = platform::list_folder_below(root, prefix);
  if (!names) return false;
  bool complete = true;
  for (const std::string& name : *names) {
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    auto meta = platform::metadata_no_follow(path_in(root, relative));
    if (!meta) {
      complete = false;
    } else if (!meta->is_link && meta->kind == platform::EntryKind::Folder) {
      complete = walk(root, relative, visit) && complete;
    } else {
      visit(relative, *meta);
    }
  }
  return complete;
}

std::uint64_t size_below(const std::string& root) {
  std::uint64_t total = 0;
  (void)walk(root, "", [&](const std::string&, const platform::Metadata& meta) {
    if (!meta.is_link) total += meta.size;
  });
  return total;
}

struct Count {
  std::uint64_t files = 0;
  bool complete = true;
};

// The game's paths by their fold keys.
using GamePaths = std::unordered_map<std::string, std::string>;

// Whether the entry at `relative` is the game's file: its path is one of the
// game's but for letter case, and on a file system that tells case apart it
// is that very entry, not a file beside it.
bool is_game_file(const std::string& g, const std::string& relative, const GamePaths& game) {
  const auto found = game.find(fold_key(relative));
  if (found == game.end()) return false;
  return found->second == relative ||
         platform::same_entry(path_in(g, relative), path_in(g, found->second));
}

// Entries of the player's below the game folder: every one that is not a
// plain folder and not one of the game's files (all of them when `game` is
// empty). A folder that is not there holds nothing.
Count count_files(const std::string& g, const GamePaths& game) {
  Count count;
  if (!platform::metadata_no_follow(g)) return count;
  count.complete = walk(g, "", [&](const std::string& relative, const platform::Metadata&) {
    if (!is_game_file(g, relative, game)) ++count.files;
  });
  return count;
}

// A backup folder without a marker is ours when it holds a journal: one
// written before markers existed.
bool backup_is_ours(const std::string& g) {
  if (marker_is_valid(g, Purpose::Backup)) return true;
  const std::string backup = sibling_folder(g, Purpose::Backup);
  if (!is_plain_folder(backup)) return false;
  auto journal = platform::metadata_no_follow(platform::join_path(backup, "journal.json"));
  return journal && !journal->is_link && journal->kind == platform::EntryKind::File;
}

std::uint64_t siblings_size(const std::string& g) {
  std::uint64_t total = 0;
  if (backup_is_ours(g)) total += size_below(sibling_folder(g, Purpose::Backup));
  if (marker_is_valid(g, Purpose::Staging))
    total += size_below(sibling_folder(g, Purpose::Staging));
  return total;
}

GamePaths paths_of(const GameManifest& manifest) {
  GamePaths paths;
  paths.reserve(manifest.files.size());
  for (const GameFile& file : manifest.files) paths.emplace(fold_key(file.path), file.path);
  return paths;
}

std::vector<std::string> removal_order(const GameManifest& manifest) {
  const std::string program = fold_key(manifest.exe);
  const std::string description = fold_key(kBuildDescription);
  std::vector<std::string> first;
  std::vector<std::string> middle;
  std::vector<std::string> last;
  for (const GameFile& file : manifest.files) {
    const std::string key = fold_key(file.path);
    if (key == program) {
      first.push_back(file.path);
    } else if (key.ends_with(description)) {
      last.push_back(file.path);
    } else {
      middle.push_back(file.path);
    }
  }
  first.insert(first.end(), middle.begin(), middle.end());
  first.insert(first.end(), last.begin(), last.end());
  return first;
}

std::expected<void, UpdateError> check_paths(FolderTree& game,
                                             const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (auto look = game.look(path); !look) return std::unexpected(in_the_way(look.error()));
  }
  return {};
}

UpdateError not_removed(const std::string& path, const std::string& error, std::uint64_t count) {
  return disk_error(path + " couldn't be removed (" + error + "); " + std::to_string(count) +
                    " of the game's files are gone, the rest is still there");
}

std::expected<Removed, UpdateError> delete_files(FolderTree& game,
                                                 const std::vector<std::string>& paths) {
  Removed removed;
  for (const std::string& path : paths) {
    const std::string full = game.path_of(path);
    auto look = game.look(path);
    if (!look) return std::unexpected(not_removed(full, look.error(), removed.files));
    // Already gone, or something of the player's now stands at the path.
    const platform::Metadata* meta = look->itself();
    if (meta == nullptr || look->parent == nullptr || meta->kind == platform::EntryKind::Folder) {
      continue;
    }
    const std::string name(platform::file_name(full));
    if (auto deleted = file_ops::remove_game_file_at(*look->parent, name); !deleted) {
      return std::unexpected(not_removed(full, deleted.error().message, removed.files));
    }
    ++removed.files;
    removed.bytes += meta->size;
  }
  return removed;
}

std::size_t depth(std::string_view path) {
  return static_cast<std::size_t>(std::ranges::count(path, '/'));
}

// The folders the game's files lay in, deepest first; each goes only when
// nothing of the player's is left in it.
void remove_game_folders(FolderTree& game, const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  FoldKeys seen;
  for (const std::string& path : paths) {
    for (std::string& folder : ancestors(path)) {
      if (seen.insert(fold_key(folder)).second) folders.push_back(std::move(folder));
    }
  }
  std::ranges::stable_sort(folders, std::ranges::greater{}, depth);
  for (const std::string& folder : folders) {
    game.let_go(folder);
    const std::size_t slash = folder.rfind('/');
    auto parent = game.folder(slash == std::string::npos ? "" : folder.substr(0, slash));
    // A full folder, or a link put in the folder's place, fails the removal and stays.
    if (parent) (void)file_ops::remove_empty_folder_at(**parent, platform::file_name(folder));
  }
}

// Only called once no file is left below `folder`.
void remove_empty_tree(const std::string& folder) {
  auto names = platform::list_folder(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    const std::string below = platform::join_path(folder, name);
    if (is_plain_folder(below)) {
      remove_empty_tree(below);
      (void)file_ops::remove_empty_folder(below);
    }
  }
}

}  // namespace

std::expected<UninstallSize, UpdateError> uninstall_size(const std::string& g,
                                                         const GameManifest& manifest) {
  if (auto links = check_no_links(g); !links) return std::unexpected(links.error());
  UninstallSize size;
  size.kept = count_files(g, paths_of(manifest)).files;
  for (const GameFile& file : manifest.files) {
    auto meta = platform::metadata_no_follow(path_in(g, file.path));
    if (meta && !meta->is_link && meta->kind == platform::EntryKind::File) size.bytes += meta->size;
  }
  size.bytes += siblings_size(g);
  return size;
}

std::expected<Removed, UpdateError> remove_game(const std::string& g,
                                                const GameManifest& manifest) {
  if (auto links = check_no_links(g); !links) return std::unexpected(links.error());
  if (needs_recovery(g)) {
    return std::unexpected(
        with_message(UpdateErrorKind::Swap,
                     "an update or restore was cut short in this folder; it is finished first"));
  }
  const std::vector<std::string> paths = removal_order(manifest);
  FolderTree game(g);
  if (auto checked = check_paths(game, paths); !checked) return std::unexpected(checked.error());

  const std::uint64_t siblings = siblings_size(g);
  if (backup_is_ours(g)) {
    if (auto discarded = discard_backup(g); !discarded) {
      return std::unexpected(discarded.error());
    }
  }
  if (marker_is_valid(g, Purpose::Staging)) discard_staging(g);

  auto removed = delete_files(game, paths);
  if (!removed) return std::unexpected(removed.error());
  remove_game_folders(game, paths);
  game.let_go("");

  const Count left = count_files(g, {});
  removed->kept = left.files;
  if (left.complete && left.files == 0) {
    remove_empty_tree(g);
    (void)file_ops::remove_empty_folder(g);
  }
  removed->bytes += siblings;
  log::info(log::target::update_remove,
            "uninstall: " + std::to_string(removed->files) + " of the game's files removed (" +
                megabytes(removed->bytes) + " MB with the update's folders); " +
                std::to_string(removed->kept) + " other files stay");
  return *removed;
}

}  // namespace corvane::update
