#include "update/restore.h"

#include <cstring>
#include <memory>
#include <unordered_set>

#include "common/case_mapping.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/path.h"
#include "update/file_ops.h"
#include "update/manifest.h"
#include "update/owner.h"
#include "update/plan.h"
#include "update/swap.h"

namespace corvane::update {
namespace {

using FoldKeys = std::unordered_set<std::string>;

UpdateError restoring_failed(const std::string& path, const std::string& error) {
  return disk_error("restoring " + path + " failed: " + error);
}

// Two plain files with the same bytes. A move that a power cut caught
// between its two folders' flushes can leave one file under both names.
bool same_file_contents(const std::string& a, const std::string& b) {
  auto first = platform::InputFile::open(a);
  auto second = platform::InputFile::open(b);
  if (!first || !second || first->size() != second->size()) return false;
  const auto one = std::make_unique_for_overwrite<char[]>(kReadPiece);
  const auto two = std::make_unique_for_overwrite<char[]>(kReadPiece);
  for (;;) {
    auto n = first->read_full(one.get(), kReadPiece);
    auto m = second->read_full(two.get(), kReadPiece);
    if (!n || !m || *n != *m || std::memcmp(one.get(), two.get(), *n) != 0) return false;
    if (*n < kReadPiece) return true;
  }
}

// The new version's file at `path` leaves the game folder: back to staging,
// where a later update finds it staged, or deleted when staging has a copy.
std::expected<void, UpdateError> take_out(SwapRoots& roots, const std::string& path,
                                          bool interrupted) {
  const std::string in_game = roots.game.path_of(path);
  const std::string staged = roots.staging.path_of(path);
  if (!exists_following_links(in_game)) return {};
  // The new version's file is never a folder: a folder there is the previous
  // version's, put back by an earlier run of this restore.
  if (is_plain_folder(in_game)) return {};
  // Mid-swap, a copy still staged means the swap never moved this path in,
  // unless the move's old name outlived a power cut: what lies there is the
  // new version's file only when it is that very copy.
  if (interrupted && exists_following_links(staged) && !same_file_contents(in_game, staged)) {
    return {};
  }
  if (!platform::metadata_no_follow(staged)) {
    if (auto moved = move_between(roots.game, path, roots.staging, path); !moved) {
      return std::unexpected(restoring_failed(path, moved.error()));
    }
    return {};
  }
  auto look = roots.game.look(path);
  if (!look) return std::unexpected(restoring_failed(path, look.error()));
  if (look->parent == nullptr) return {};
  const std::string name(platform::file_name(in_game));
  if (auto removed = file_ops::remove_game_file_at(*look->parent, name); !removed) {
    return std::unexpected(restoring_failed(path, removed.error().message));
  }
  return {};
}

std::expected<void, UpdateError> put_back(SwapRoots& roots, const std::string& path) {
  const std::string kept = roots.backup.path_of(path);
  // The previous version's file is in place already when a power cut kept
  // the old name of its move (to the backup, or back from it): the copy in
  // the backup is the same file and goes.
  if (same_file_contents(kept, roots.game.path_of(path))) {
    auto look = roots.backup.look(path);
    if (!look) return std::unexpected(restoring_failed(path, look.error()));
    if (look->parent == nullptr) return {};
    const std::string name(platform::file_name(kept));
    if (auto removed = file_ops::remove_game_file_at(*look->parent, name); !removed) {
      return std::unexpected(restoring_failed(path, removed.error().message));
    }
    return {};
  }
  if (auto moved = move_between(roots.backup, path, roots.game, path); !moved) {
    return std::unexpected(restoring_failed(path, moved.error()));
  }
  return {};
}

// What lies at a place the previous version needs is ours to move when it is
// a plain file the restore takes out, or a folder of nothing else (an empty
// folder is the player's: nothing would bring it back).
bool taken(const std::string& g, const std::string& path, const FoldKeys& take_out) {
  auto meta = platform::metadata_no_follow(path_in(g, path));
  if (!meta) return false;
  if (meta->is_link) return true;
  if (meta->kind == platform::EntryKind::File) return !take_out.contains(fold_key(path));
  if (meta->kind != platform::EntryKind::Folder) return true;
  return !holds_only(path_in(g, path), path, take_out);
}

bool place_taken(const std::string& g, const std::string& path, const FoldKeys& take_out) {
  for (const std::string& ancestor : ancestors(path)) {
    auto meta = platform::metadata_no_follow(path_in(g, ancestor));
    if (!meta) continue;
    if (meta->is_link) return true;
    if (meta->kind == platform::EntryKind::File && !take_out.contains(fold_key(ancestor))) {
      return true;
    }
  }
  return taken(g, path, take_out);
}

bool reached_through_link(const std::string& g, const std::string& path) {
  if (is_link(path_in(g, path))) return true;
  for (const std::string& ancestor : ancestors(path)) {
    if (is_link(path_in(g, ancestor))) return true;
  }
  return false;
}

// A restore the player asked for changes nothing unless it can finish.
std::expected<void, UpdateError> check_restorable(const std::string& g, const std::string& backup,
                                                  const Journal& journal,
                                                  const FoldKeys& take_out) {
  for (const auto* list : {&journal.replaced, &journal.removed}) {
    for (const std::string& path : *list) {
      if (!exists_following_links(path_in(backup, path))) {
        return std::unexpected(disk_error("the backup of the previous version is incomplete (" +
                                          path + " is missing); it can't be restored"));
      }
    }
  }
  std::string list;
  auto collect = [&list](const std::string& path) {
    if (!list.empty()) list += ", ";
    list += quoted(path);
  };
  // A replaced file leaves and its old copy returns to the same place.
  for (const std::string& path : journal.replaced) {
    if (place_taken(g, path, take_out)) collect(path);
  }
  // An added file leaves: through a link it would be a file elsewhere.
  for (const std::string& path : journal.added) {
    if (reached_through_link(g, path)) collect(path);
  }
  for (const std::string& path : journal.removed) {
    if (place_taken(g, path, take_out)) collect(path);
  }
  if (!list.empty()) {
    return std::unexpected(in_the_way(
        "files that aren't the game's are where the previous version's files go back: [" + list +
        "]"));
  }
  return {};
}

std::expected<void, UpdateError> undo_moves(SwapRoots& roots, const Journal& journal,
                                            bool interrupted) {
  const std::string& backup = roots.backup.root();
  for (const std::string& path : journal.added) {
    if (auto out = take_out(roots, path, interrupted); !out) return out;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) remove_empty_parents(roots.game, path.substr(0, slash));
  }
  for (const std::string& path : journal.replaced) {
    if (!exists_following_links(path_in(backup, path))) continue;
    if (auto out = take_out(roots, path, interrupted); !out) return out;
    if (auto back = put_back(roots, path); !back) return back;
  }
  for (const std::string& path : journal.removed) {
    if (!exists_following_links(path_in(backup, path))) continue;
    if (auto back = put_back(roots, path); !back) return back;
  }
  return {};
}

}  // namespace

std::expected<std::optional<Journal>, UpdateError> restore_from_backup(const std::string& g) {
  if (auto links = check_no_links(g); !links) return std::unexpected(links.error());
  auto read = read_journal(g);
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::nullopt;
  Journal journal = std::move(**read);
  const Journal as_read = journal;
  if (auto claimed = claim_backup(g); !claimed) return std::unexpected(claimed.error());
  if ((!journal.replaced.empty() || !journal.removed.empty()) && !is_plain_folder(g)) {
    return std::unexpected(disk_error(
        "the game folder is missing (moved, or its drive unplugged); nothing was changed"));
  }
  FoldKeys take_out_keys;
  for (const auto* list : {&journal.added, &journal.replaced}) {
    for (const std::string& path : *list) take_out_keys.insert(fold_key(path));
  }
  if (!take_out_keys.empty()) {
    if (auto claimed = claim_folder(g, Purpose::Staging, take_out_keys); !claimed) {
      return std::unexpected(claimed.error());
    }
  }
  if (journal.state == JournalState::Swapped) {
    if (auto ok = check_restorable(g, backup_files(g), journal, take_out_keys); !ok) {
      return std::unexpected(ok.error());
    }
    journal.state = JournalState::Restoring;
    if (auto written = write_journal(g, journal); !written) {
      return std::unexpected(disk_error("update journal: " + written.error()));
    }
  }
  const bool interrupted = journal.state == JournalState::Swapping;
  {
    SwapRoots roots(g);
    if (auto undone = undo_moves(roots, journal, interrupted); !undone) {
      return std::unexpected(undone.error());
    }
  }
  if (auto discarded = discard_backup(g); !discarded) return std::unexpected(discarded.error());
  log::info(log::target::update_swap, "update: restored " +
                                          journal.from.value_or("the empty folder") +
                                          " (undid the update to " + journal.to + ")");
  return as_read;
}

std::expected<std::optional<Journal>, UpdateError> finish_interrupted(const std::string& g) {
  auto read = read_journal(g);
  if (!read) return std::unexpected(read.error());
  if (!*read || (*read)->state == JournalState::Swapped) return std::nullopt;
  return restore_from_backup(g);
}

bool needs_recovery(const std::string& g) {
  auto read = read_journal(g);
  return !read || (*read && (*read)->state != JournalState::Swapped);
}

}  // namespace corvane::update
