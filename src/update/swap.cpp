#include "update/swap.h"

#include <initializer_list>
#include <memory>
#include <unordered_set>

#include "common/case_mapping.h"
#include "crypto/hash.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/path.h"
#include "update/file_ops.h"
#include "update/owner.h"
#include "update/parallel.h"
#include "update/restore.h"

namespace corvane::update {
namespace {

using FoldKeys = std::unordered_set<std::string>;

bool exists_no_follow(const std::string& path) {
  return platform::metadata_no_follow(path).has_value();
}

std::string parent_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
}

std::string name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Size first, so that a wrong size costs no hashing.
bool matches(const std::string& path, const GameFile& file) {
  auto input = platform::InputFile::open(path);
  if (!input || input->size() != file.size) return false;
  crypto::Sha256 sha;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadPiece);
  std::uint64_t total = 0;
  for (;;) {
    auto n = input->read(buffer.get(), kReadPiece);
    if (!n) return false;
    if (*n == 0) break;
    sha.update(buffer.get(), *n);
    total += *n;
  }
  return total == file.size && sha.finish() == file.sha256;
}

std::string in_the_way_of(std::string_view what, std::string_view path) {
  return std::string(what) + " is where the new version's " + std::string(path) + " goes";
}

struct Collected {
  std::vector<std::string> replaced;
  std::vector<std::string> added;
  std::size_t guessed = 0;
};

// One look down the path in the game folder serves the link check, the
// folders above it and what lies at the path.
std::expected<void, UpdateError> place_one(SwapRoots& roots, const std::string& path,
                                           const GameManifest* old, const FoldKeys& old_keys,
                                           const FoldKeys& removing, Collected& collected) {
  auto look = roots.game.look(path);
  if (!look) return std::unexpected(in_the_way(look.error()));
  if (auto inside = roots.staging.look(path); !inside) {
    return std::unexpected(in_the_way(inside.error()));
  }
  // The look ends at the first level that is missing or not a folder; a
  // file there above the path gives way only when the update removes it.
  const std::vector<std::string> above = ancestors(path);  // nearest first
  if (look->levels.size() < look->depth && !look->levels.empty() &&
      look->levels.back().kind != platform::EntryKind::Folder) {
    const std::string& ancestor = above[above.size() - look->levels.size()];
    if (!removing.contains(fold_key(ancestor))) {
      return std::unexpected(in_the_way(in_the_way_of(ancestor, path)));
    }
  }
  const platform::Metadata* meta = look->itself();
  if (meta == nullptr) {
    collected.added.push_back(path);
    return {};
  }
  if (meta->kind == platform::EntryKind::File) {
    if (old == nullptr) {
      ++collected.guessed;
    } else if (!old_keys.contains(fold_key(path))) {
      return std::unexpected(
          in_the_way(in_the_way_of("A file that isn't part of " + old->label, path)));
    }
    collected.replaced.push_back(path);
    return {};
  }
  // A folder at a new file's path gives way only when the update empties it
  // of the game's files; a folder of the player's, even an empty one, stays.
  if (meta->kind == platform::EntryKind::Folder &&
      holds_only(roots.game.path_of(path), path, removing)) {
    collected.added.push_back(path);
    return {};
  }
  return std::unexpected(in_the_way(in_the_way_of("A folder or link at " + path, path)));
}

// Steps before the journal: nothing in the game folder changes here.
std::expected<Collected, UpdateError> collect(SwapRoots& roots, const GameManifest& next,
                                              const GameManifest* old, const UpdatePlan& plan,
                                              const std::vector<std::string>& removed) {
  FoldKeys old_keys;
  if (old != nullptr) {
    for (const GameFile& file : old->files) old_keys.insert(fold_key(file.path));
  }
  FoldKeys removing;
  for (const std::string& path : removed) removing.insert(fold_key(path));
  Collected collected;
  auto one = [&](std::uint32_t index) {
    return place_one(roots, next.files[index].path, old, old_keys, removing, collected);
  };
  for (const FileToBuild& build : plan.to_build) {
    if (auto placed = one(build.file); !placed) return std::unexpected(placed.error());
  }
  for (std::uint32_t index : plan.staged) {
    if (auto placed = one(index); !placed) return std::unexpected(placed.error());
  }
  return collected;
}

// Looked at again: the player may have changed the folder since the scan.
// Only a plain file of the game's goes to the backup; a folder or link made
// at a dropped path, and whatever lies below a linked folder, stay.
std::vector<std::string> still_there(SwapRoots& roots, const GameManifest* old,
                                     const UpdatePlan& plan) {
  std::vector<std::string> removed;
  if (old == nullptr) return removed;
  for (std::uint32_t index : plan.to_remove) {
    const std::string& path = old->files[index].path;
    auto look = roots.game.look(path);
    if (look && look->parents_are_folders() && look->itself() != nullptr &&
        look->itself()->kind == platform::EntryKind::File) {
      removed.push_back(path);
    }
  }
  return removed;
}

void remove_emptied_parents(FolderTree& game, const std::vector<std::string>& removed) {
  for (const std::string& path : removed) remove_empty_parents(game, parent_of(path));
}

// The moves of one group are made durable together: each folder they
// touched is flushed once, before a folder they emptied is removed and
// before the journal's next state relies on them.
std::optional<std::string> move_group(FolderTree& from, FolderTree& to,
                                      std::initializer_list<const std::vector<std::string>*> lists,
                                      file_ops::FolderFlushes& flushes) {
  for (const auto* list : lists) {
    for (const std::string& path : *list) {
      if (auto moved = move_between(from, path, to, path, &flushes); !moved) {
        return "moving " + from.path_of(path) + " failed: " + moved.error();
      }
    }
  }
  if (auto flushed = flushes.flush(); !flushed) {
    return "moving " + flushed.error().during + " failed: " + flushed.error().error.message;
  }
  return std::nullopt;
}

// Every move and check after the journal; the failure text, if any.
std::optional<std::string> move_and_check(const std::string& g, const GameManifest& next,
                                          const Journal& journal, SwapRoots& roots) {
  file_ops::FolderFlushes flushes;
  if (auto failed =
          move_group(roots.game, roots.backup, {&journal.replaced, &journal.removed}, flushes)) {
    return failed;
  }
  if (!journal.removed.empty()) remove_emptied_parents(roots.game, journal.removed);
  if (auto failed =
          move_group(roots.staging, roots.game, {&journal.replaced, &journal.added}, flushes)) {
    return failed;
  }
  remove_emptied_parents(roots.game, journal.removed);
  // Checked on every core; the first failure in manifest order is the one told.
  std::vector<char> intact(next.files.size(), 0);
  for_each_index(next.files.size(), [&](std::size_t i) {
    intact[i] = matches(path_in(g, next.files[i].path), next.files[i]) ? 1 : 0;
  });
  FoldKeys next_keys;
  for (std::size_t i = 0; i < next.files.size(); ++i) {
    if (!intact[i]) return next.files[i].path + " is missing or changed after the swap";
    next_keys.insert(fold_key(next.files[i].path));
  }
  // A removed file's path may now be a folder of the new version's files.
  for (const std::string& path : journal.removed) {
    const std::string in_game = path_in(g, path);
    if (!next_keys.contains(fold_key(path)) && exists_following_links(in_game) &&
        !is_plain_folder(in_game)) {
      return path + " is still there after the swap";
    }
  }
  return std::nullopt;
}

UpdateError undo(const std::string& g, const std::string& failure) {
  log::warn(log::target::update_swap,
            "update: swap failed (" + failure + "); restoring the previous version");
  auto restored = restore_from_backup(g);
  if (restored) return with_message(UpdateErrorKind::Swap, failure);
  log::error(log::target::update_swap, "update: restoring the previous version failed too (" +
                                           restored.error().text() +
                                           "); the folder needs recovery");
  UpdateError error = with_message(UpdateErrorKind::RecoveryRequired, failure);
  error.recovery = restored.error().text();
  return error;
}

}  // namespace

std::string backup_files(std::string_view game_folder) {
  return platform::join_path(sibling_folder(game_folder, Purpose::Backup), "files");
}

std::string staged_files(std::string_view game_folder) {
  return platform::join_path(sibling_folder(game_folder, Purpose::Staging), "files");
}

bool exists_following_links(const std::string& path) {
  return platform::canonical_path(path).has_value();
}

std::vector<std::string> ancestors(std::string_view path) {
  std::vector<std::string> folders;
  for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
       slash = path.rfind('/', slash - 1)) {
    folders.emplace_back(path.substr(0, slash));
  }
  return folders;
}

SwapRoots::SwapRoots(std::string_view game_folder)
    : game(std::string(game_folder)),
      backup(sibling_folder(game_folder, Purpose::Backup), "files"),
      staging(sibling_folder(game_folder, Purpose::Staging), "files") {}

void SwapRoots::close() {
  for (FolderTree* tree : {&game, &backup, &staging}) tree->let_go("");
}

std::expected<void, std::string> move_between(FolderTree& from, std::string_view from_path,
                                              FolderTree& to, std::string_view to_path,
                                              file_ops::FolderFlushes* later) {
  // The source's folder, reached through no link; a link at the source
  // itself is not moved either.
  auto source = from.folder(parent_of(from_path));
  if (!source) return std::unexpected(source.error().message);
  const platform::OpenFolder& source_folder = **source;
  const std::string name = name_of(from_path);
  if (auto meta = source_folder.metadata(name); meta && meta->is_link) {
    return std::unexpected(link_refused(from.path_of(from_path)));
  }
  const std::string target_name = name_of(to_path);
  // The target's folders are opened level by level, never through a link,
  // and made where missing; the rename itself refuses whatever is at the
  // target, a link included, so only then is the target looked at.
  const std::string target_parent = parent_of(to_path);
  auto target_folder =
      to.folder(target_parent, FolderTree::Make::Yes, later, from.path_of(from_path));
  if (!target_folder) return std::unexpected(target_folder.error().message);
  auto moved = file_ops::move_at(source_folder, name, **target_folder, target_name, later);
  if (moved) return {};
  if (!moved.error().already_exists) return std::unexpected(moved.error().message);
  // Empty folders only, so that a file put there after the look stays and
  // fails the move.
  if (!to.remove_if_only_folders(to_path)) {
    return std::unexpected(to.path_of(to_path) + " is in the way");
  }
  target_folder = to.folder(target_parent);
  if (!target_folder) return std::unexpected(target_folder.error().message);
  if (auto retried = file_ops::move_at(source_folder, name, **target_folder, target_name, later);
      !retried) {
    return std::unexpected(retried.error().message);
  }
  return {};
}

std::expected<void, std::string> move_file(const Move& move, file_ops::FolderFlushes* later) {
  auto from_path = relative_below(move.from_root, move.from);
  if (!from_path) return std::unexpected(from_path.error());
  auto to_path = relative_below(move.to_root, move.to);
  if (!to_path) return std::unexpected(to_path.error());
  FolderTree from(move.from_root);
  FolderTree to(move.to_root);
  return move_between(from, *from_path, to, *to_path, later);
}

void remove_empty_parents(FolderTree& tree, std::string_view start) {
  for (std::string folder(start); !folder.empty(); folder = parent_of(folder)) {
    tree.let_go(folder);
    auto parent = tree.folder(parent_of(folder));
    // Only an empty plain folder goes; a link there, or a full folder, fails and stays.
    if (!parent || !file_ops::remove_empty_folder_at(**parent, name_of(folder))) return;
  }
}

std::expected<Journal, UpdateError> swap_in(const std::string& g, const GameManifest& next,
                                            const GameManifest* old, const UpdatePlan& plan) {
  auto existing = read_journal(g);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) {
    if ((*existing)->state != JournalState::Swapped) {
      return std::unexpected(with_message(
          UpdateErrorKind::Swap,
          "an earlier update or restore is half done; it is finished at the next start"));
    }
    if (auto discarded = discard_backup(g); !discarded) return std::unexpected(discarded.error());
  }
  if (auto links = check_no_links(g); !links) return std::unexpected(links.error());
  if (exists_following_links(backup_files(g))) {
    return std::unexpected(in_the_way(last_component(sibling_folder(g, Purpose::Backup)) +
                                      " holds files without a journal"));
  }
  SwapRoots roots(g);
  const std::vector<std::string> removed = still_there(roots, old, plan);
  auto collected = collect(roots, next, old, plan, removed);
  if (!collected) return std::unexpected(collected.error());
  if (collected->guessed > 0) {
    log::info(log::target::update_swap,
              "update: the installed version isn't known; " + std::to_string(collected->guessed) +
                  " files at the new version's paths are taken as its older copies");
  }
  if (auto claimed = claim_folder(g, Purpose::Backup, {}); !claimed) {
    return std::unexpected(claimed.error());
  }
  Journal journal;
  journal.state = JournalState::Swapping;
  if (old != nullptr) journal.from = old->label;
  journal.to = next.label;
  journal.replaced = std::move(collected->replaced);
  journal.added = std::move(collected->added);
  journal.removed = removed;
  if (auto written = write_journal(g, journal); !written) {
    return std::unexpected(disk_error("update journal: " + written.error()));
  }

  const auto failure = move_and_check(g, next, journal, roots);
  // Nothing stays open in the folders that the undo or the discard of the
  // backup take away or rename.
  roots.close();
  if (failure) return std::unexpected(undo(g, *failure));
  journal.state = JournalState::Swapped;
  if (auto written = write_journal(g, journal); !written) {
    return std::unexpected(undo(g, "update journal: " + written.error()));
  }
  log::info(log::target::update_swap,
            "update: swapped " + std::to_string(journal.replaced.size() + journal.added.size()) +
                " files in, " + std::to_string(journal.removed.size()) +
                " removed; the previous version stays in the backup until this one has started");
  const bool nothing_kept = journal.replaced.empty() && journal.removed.empty() &&
                            (!journal.from || journal.added.empty());
  if (nothing_kept) {
    if (auto discarded = discard_backup(g); !discarded) return std::unexpected(discarded.error());
  }
  return journal;
}

std::expected<void, UpdateError> discard_backup(const std::string& g) {
  const std::string backup = sibling_folder(g, Purpose::Backup);
  if (!platform::metadata_no_follow(backup)) return {};
  if (auto claimed = claim_backup(g); !claimed) return claimed;
  const std::string discarded = platform::join_path(backup, "discarded");
  // Left-overs of an earlier discard; whatever stays is tried again next time.
  if (exists_no_follow(discarded)) (void)file_ops::remove_tree(discarded);
  const std::string files = backup_files(g);
  if (exists_following_links(files)) {
    // One rename turns the backup into something no restore takes for usable.
    if (auto renamed = file_ops::move(files, discarded); !renamed) {
      return std::unexpected(
          disk_error("the previous version's backup is in use and stays for now (" +
                     renamed.error().message + ")"));
    }
  }
  for (const std::string& path : {journal_path(g), journal_temp_path(g)}) {
    if (!exists_no_follow(path)) continue;
    if (auto removed = file_ops::remove_file(path); !removed && !removed.error().not_found) {
      return std::unexpected(disk_error("update journal: " + removed.error().message));
    }
  }
  if (exists_no_follow(discarded)) (void)file_ops::remove_tree(discarded);
  discard_if_only_marker(g, Purpose::Backup);
  return {};
}

void discard_staging(const std::string& g) {
  if (!marker_is_valid(g, Purpose::Staging)) return;
  if (!check_no_links(g)) return;
  const std::string staging = sibling_folder(g, Purpose::Staging);
  for (const char* area : {"files", "partial"}) {
    const std::string folder = platform::join_path(staging, area);
    if (exists_no_follow(folder)) (void)file_ops::remove_tree(folder);
  }
  discard_if_only_marker(g, Purpose::Staging);
}

std::optional<std::string> previous_label(const std::string& g) {
  auto journal = read_journal(g);
  if (!journal || !*journal || (*journal)->state != JournalState::Swapped) return std::nullopt;
  return (*journal)->from;
}

}  // namespace corvane::update
