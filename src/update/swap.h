// Putting a staged release in place: every old file the swap displaces goes
// to the backup folder, every new file comes from the staging folder, all by
// renames within one volume, under a journal written before the first move.
// A failure at any point is undone from the journal; a crash is undone by the
// next recovery.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/file_ops.h"
#include "update/folder_tree.h"
#include "update/journal.h"
#include "update/manifest.h"
#include "update/plan.h"
#include "update/update_error.h"

namespace corvane::update {

// One file or folder moved between two roots at the same relative path.
struct Move {
  std::string from;
  std::string to;
  std::string from_root;
  std::string to_root;
};

// The backup's and the staging folder's "files" folders.
std::string backup_files(std::string_view game_folder);
std::string staged_files(std::string_view game_folder);

// Whether anything is at the path, a link counting by what it points to.
bool exists_following_links(const std::string& path);

// The folders above a relative "/" path, nearest first: "a/b/c" gives "a/b", "a".
std::vector<std::string> ancestors(std::string_view path);

// The three roots a swap and a restore move between, each changed through
// the folders it holds open.
struct SwapRoots {
  explicit SwapRoots(std::string_view game_folder);
  // Lets go of every folder held, before the folders are removed or renamed
  // by others.
  void close();

  FolderTree game;
  FolderTree backup;   // the backup's "files"
  FolderTree staging;  // the staging folder's "files"
};

// Moves without ever overwriting: a folder at the target holding nothing but
// folders gives way, anything else there fails with "{to} is in the way".
// Never through a link, never outside either root: the entry is renamed
// relative to the folders the look down each path opened. `from` and `to`
// are two trees, even over one root. The folders' names are flushed at once,
// or left to `later` for a step of many moves.
std::expected<void, std::string> move_between(FolderTree& from, std::string_view from_path,
                                              FolderTree& to, std::string_view to_path,
                                              file_ops::FolderFlushes* later = nullptr);

// move_between for one move given by its paths.
std::expected<void, std::string> move_file(const Move& move,
                                           file_ops::FolderFlushes* later = nullptr);

// Removes the folder `start` ("/" path below the tree's root) and its
// ancestors while they are empty plain folders, never the root itself.
void remove_empty_parents(FolderTree& tree, std::string_view start);

// Swaps the plan's staged and built files in and takes its removed files out;
// the final journal (state "swapped"). The caller holds the folder's guard.
std::expected<Journal, UpdateError> swap_in(const std::string& game_folder,
                                            const GameManifest& next, const GameManifest* old,
                                            const UpdatePlan& plan);

// Deletes the previous version's files and the journal.
std::expected<void, UpdateError> discard_backup(const std::string& game_folder);

// Removes the staging folder after a successful update, when it is ours.
void discard_staging(const std::string& game_folder);

// The version a restore would bring back: the journal's "from" while it says "swapped".
std::optional<std::string> previous_label(const std::string& game_folder);

}  // namespace corvane::update
