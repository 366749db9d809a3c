/*
 * Runs the folder commands in two stages: the picked path is checked first, and only then are the
 * settings changed. The pickers build on each other: one demands a real folder on a local drive,
 * the next also refuses Steam libraries, and both choosing a library and locating a game start
 * from that. Each edit happens inside a `change_settings` callback, whose answer tells whether
 * there is anything to change. Cancelling travels through as an empty optional inside a success,
 * so callers test for an error first and for emptiness second.
 */
#include "library/library_dirs.h"

#include "common/error_key.h"
#include "common/mask.h"
#include "desktop/shell.h"
#include "guard/guard_key.h"
#include "library/known_folders.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/path.h"
#include "steam/steam.h"

namespace corvane {
namespace {

// The games directly inside `library` that are not added folders yet.
std::vector<std::string> games_to_keep(const std::string& library,
                                       const std::vector<std::string>& added) {
  std::vector<std::string> keep;
  auto names = platform::list_folder(library);
  if (!names) return keep;
  // Compared as folders rather than as text, and checked before recognition, so that an entry
  // already added is skipped without being examined.
  FolderSet known;
  for (const auto& folder : added) known.insert(folder);
  for (const auto& name : *names) {
    std::string entry = platform::join_path(library, name);
    if (known.contains(entry)) continue;
    if (recognise(entry, GameSource::Launcher).kind == Recognition::Game) {
      keep.push_back(std::move(entry));
    }
  }
  return keep;
}

// A folder, or a link that leads to one: the picker may name a folder through
// a link, but never a file, a FIFO or a device.
std::expected<void, std::string> real_folder(const std::string& path) {
  // Links are resolved first, so the check that follows looks at the target itself; asked about
  // the link, it would not see a folder.
  auto resolved = platform::canonical_path(path);
  if (!resolved) return std::unexpected(resolved.error().text());
  auto meta = platform::metadata_no_follow(*resolved);
  if (!meta) return std::unexpected(meta.error().text());
  if (meta->kind != platform::EntryKind::Folder) return std::unexpected(path + " is not a folder");
  return {};
}

}  // namespace

std::expected<std::optional<std::string>, std::string> pick_local_folder(Shell& shell,
                                                                         const std::string& title) {
  auto picked = shell.pick_folder(title);
  if (!picked) return std::unexpected(error_with_detail(keys::generic, picked.error()));
  if (!*picked) return std::optional<std::string>{};
  // Stored as it will be compared, so that "a/../b" and "b" stay one folder.
  std::string folder = platform::normal_path(**picked);
  // The drive is judged before the folder is examined, so a network path gets its own error key
  // instead of a generic failure.
  auto local = is_local_drive(folder);
  if (!local) return std::unexpected(error_with_detail(keys::generic, local.error()));
  if (!*local) return std::unexpected(std::string(keys::locate_not_local));
  if (auto real = real_folder(folder); !real) {
    return std::unexpected(error_with_detail(keys::generic, real.error()));
  }
  // The normal spelling is handed on, not the target found by resolving links.
  return folder;
}

std::expected<std::optional<std::string>, std::string> pick_game_folder(Shell& shell,
                                                                        const std::string& title) {
  auto picked = pick_local_folder(shell, title);
  // Both tests come before the dereference: an error or a cancelled pick skips the Steam check and
  // is returned unchanged.
  if (picked && *picked && inside_steam_library(**picked)) {
    return std::unexpected(std::string(keys::folder_steam));
  }
  return picked;
}

std::expected<std::optional<SettingsView>, std::string> choose_library_dir(
    Shell& shell, const std::string& title) {
  auto picked = pick_game_folder(shell, title);
  if (!picked) return std::unexpected(picked.error());
  if (!*picked) return std::optional<SettingsView>{};
  const std::string& folder = **picked;

  size_t kept = 0;
  auto changed = change_settings([&](Settings& s) {
    // The old library is read from the settings being changed, before `library_dir` is overwritten
    // below; afterwards its games could no longer be found. Picking the same folder again adds
    // nothing.
    const auto old = effective_library_dir(s);
    if (old && !same_folder(*old, folder)) {
      // The list is complete before the loop starts, so growing `located_dirs` here does not
      // affect what is being iterated.
      for (auto& game : games_to_keep(*old, s.located_dirs)) {
        s.located_dirs.push_back(std::move(game));
        ++kept;
      }
    }
    s.library_dir = folder;
    return true;
  });
  if (!changed) return std::unexpected(changed.error());
  if (kept > 0) {
    log::info(log::target::library, "library folder changed; kept " + std::to_string(kept) +
                                        " game(s) from the old one as added folders");
  }
  return settings_view(*changed);
}

std::expected<void, std::string> forget_folder(const std::string& dir) {
  bool forgot = false;
  auto changed = change_settings([&](Settings& s) {
    forgot = remove_folder(s.located_dirs, dir) > 0;
    // Stops before the dismissed list is touched, so a folder that was never added is not
    // dismissed either.
    if (!forgot) return false;
    // Forgetting a folder that is already dismissed must not list it twice.
    if (!contains_folder(s.dismissed_dirs, dir))
      s.dismissed_dirs.push_back(platform::normal_path(dir));
    return true;
  });
  if (!changed) return std::unexpected(changed.error());
  if (forgot) log::info(log::target::library, mask_profile("forgot folder " + dir));
  return {};
}

std::expected<std::optional<InstalledGame>, std::string> locate_game(Shell& shell,
                                                                     const std::string& title) {
  auto picked = pick_game_folder(shell, title);
  if (!picked) return std::unexpected(picked.error());
  if (!*picked) return std::optional<InstalledGame>{};
  const std::string& folder = **picked;

  // Recognised before the settings are opened for change, so a folder without a game is never
  // added.
  auto recognised = recognise(folder, GameSource::Launcher);
  if (recognised.kind != Recognition::Game) {
    return std::unexpected(std::string(keys::locate_not_a_game));
  }
  auto changed = change_settings([&](Settings& s) {
    // Locating a game that is already added leaves the list alone and still answers with the game.
    if (contains_folder(s.located_dirs, folder)) return false;
    s.located_dirs.push_back(folder);
    return true;
  });
  if (!changed) return std::unexpected(changed.error());
  const InstalledGame& game = recognised.game;
  log::info(log::target::library,
            mask_profile("located game " + game.variant + " " + game.label + " in " + folder));
  return game;
}

}  // namespace corvane
