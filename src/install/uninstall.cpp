/*
 * Removes an installed game in two steps. `prepare_uninstall` finds the release in the folder and
 * its file list, stores both in `Jobs` and returns the figures for the prompt; `uninstall_game`
 * needs that stored entry, checks that the folder still holds the same release, and deletes by the
 * stored list. The deletion runs as a job with the folder held, and shortcuts and settings follow
 * only once it has succeeded. Error keys from shared routines are turned into uninstall keys on
 * the way out.
 */
#include "install/uninstall.h"

#include "common/error_key.h"
#include "common/mask.h"
#include "guard/guard_key.h"
#include "guard/running.h"
#include "install/folder_manifest.h"
#include "install/installed_release.h"
#include "library/shortcuts.h"
#include "log/log.h"
#include "settings/settings.h"
#include "update/recovery.h"
#include "update/remove.h"

namespace corvane {
namespace {

// A key may carry a detail after '|': "a|b" gives "a". Without a '|', `find` returns `npos` and
// the whole key is kept. The result is a view into the argument, which must outlive it.
std::string_view key_part(std::string_view key) {
  return key.substr(0, key.find('|'));
}

// Without the installed release's own file list nothing can be told apart
// from the player's files.
std::string manifest_key(const std::string& key) {
  // Only the part before the detail is compared, since a key with a detail would never equal a
  // bare one. Keys not listed go back whole, detail included.
  const std::string_view part = key_part(key);
  if (part == keys::install_sign_in) return std::string(keys::uninstall_sign_in);
  if (part == keys::update_not_ours || part == keys::install_no_access ||
      part == keys::install_no_release || part == keys::repair_unavailable) {
    return std::string(keys::uninstall_unknown);
  }
  return key;
}

// Splits a removal that was refused because something is in the way from one that failed on the
// disk. Both messages go through `mask_profile` before they become the detail.
std::string removal_key(const update::UpdateError& error) {
  switch (error.kind) {
    case update::UpdateErrorKind::InTheWay:
      return error_with_detail(keys::uninstall_refused, mask_profile(error.message));
    case update::UpdateErrorKind::Disk:
    case update::UpdateErrorKind::Swap:
      return error_with_detail(keys::uninstall_failed, mask_profile(error.message));
    default:
      return error.key();
  }
}

std::string triple(std::string_view game, std::string_view edition, std::string_view label) {
  return std::string(game) + " " + std::string(edition) + " " + std::string(label);
}

bool describes(const update::GameManifest& manifest, const InstalledRelease& release) {
  return manifest.game == release.game && manifest.edition == release.edition &&
         manifest.label == release.label;
}

// Compares folders with `same_folder` rather than as text. The label counts too, so a game updated
// after the prompt no longer matches.
bool same_release(const InstalledRelease& a, const InstalledRelease& b) {
  return same_folder(a.dir, b.dir) && a.game == b.game && a.edition == b.edition &&
         a.label == b.label;
}

// Returns a copy made under the lock, so a later prompt that replaces the slot can't change the
// list a running removal works from. The manifest itself is shared, not copied.
std::optional<PreparedUninstall> prepared_for(const Jobs& jobs, std::string_view game,
                                              const std::string& dir) {
  std::lock_guard hold(jobs.uninstall_lock);
  const auto& prepared = jobs.prepared_uninstall;
  if (!prepared || prepared->game != game || !same_folder(prepared->release.dir, dir)) {
    return std::nullopt;
  }
  return *prepared;
}

// The disk work of the job, with the folder held for "removing".
std::expected<update::Removed, std::string> remove_under_claim(Guard& guard,
                                                               const PreparedUninstall& prepared) {
  const std::string& folder = prepared.release.dir;
  // Taken before the recovery, so that no other launcher process comes in
  // between it and the claim.
  auto held = guard.hold(folder);
  if (!held) return std::unexpected(held.error());
  // Runs before the claim so that the removal starts from a settled folder and not from a
  // half-finished update.
  if (auto key = update::ensure_recovered(guard, folder)) return std::unexpected(*key);
  const std::string executable = prepared.release.executable;
  // The running check is made as part of the claim. `claim` is declared after `held`, so it is
  // released first and the folder stays held until then.
  auto claim =
      guard.claim(folder, activity::removing, [&executable] { return running_state(executable); });
  if (!claim) {
    // The guard's key speaks of playing, so it is swapped for the uninstall one; other refusals
    // pass through as they are.
    if (claim.error() == keys::play_running) {
      return std::unexpected(std::string(keys::uninstall_running));
    }
    return std::unexpected(claim.error());
  }
  auto removed = update::remove_game(folder, *prepared.manifest);
  if (!removed) return std::unexpected(removal_key(removed.error()));
  return *removed;
}

// The folder leaves the launcher's lists even when the player's files keep it
// on the disk: it no longer holds a game.
void forget_folder_in_settings(const std::string& folder) {
  // Both lists are cleaned before the counts are added, so a folder on both leaves both. The
  // result tells `change_settings` whether anything was taken out: one located and no pending
  // entry gives 1 > 0, true.
  auto changed = change_settings([&folder](Settings& settings) {
    const std::size_t located = remove_folder(settings.located_dirs, folder);
    const std::size_t pending = remove_folder(settings.pending_installs, folder);
    return located + pending > 0;
  });
  // Only logged, because the game's files are already gone and the uninstall itself has succeeded.
  if (!changed) {
    log::warn(log::target::uninstall,
              "uninstall: the folder stays on the launcher's list for now (" +
                  mask_profile(changed.error()) + ")");
  }
}

}  // namespace

Json uninstall_prompt_json(const UninstallPrompt& prompt) {
  Json out;
  out["game"] = prompt.game;
  out["dir"] = prompt.dir;
  out["bytes"] = prompt.bytes;
  out["kept"] = prompt.kept;
  return out;
}

std::expected<UninstallPrompt, std::string> prepare_uninstall(AuthState& auth, Jobs& jobs,
                                                              std::string_view game,
                                                              const std::string& dir) {
  auto release = installed_release(game, dir);
  if (!release) return std::unexpected(release.error());
  auto manifest = manifest_for_folder(auth, *release);
  if (!manifest) return std::unexpected(manifest_key(manifest.error()));
  const update::GameManifest& files = **manifest;
  // A list for another edition or version would name the wrong files, so it is refused before it
  // is stored or measured.
  if (!describes(files, *release)) {
    log::warn(log::target::uninstall,
              "uninstall: the file list is " + triple(files.game, files.edition, files.label) +
                  "; the folder holds " + triple(release->game, release->edition, release->label));
    return std::unexpected(std::string(keys::uninstall_unknown));
  }
  {
    // A new prompt replaces the one before it, whatever game that was for. The manifest pointer is
    // copied, not moved, because `files` still refers to what it points at.
    std::lock_guard hold(jobs.uninstall_lock);
    jobs.prepared_uninstall = PreparedUninstall{std::string(game), *release, *manifest};
  }
  auto size = update::uninstall_size(release->dir, files);
  if (!size) return std::unexpected(removal_key(size.error()));
  return UninstallPrompt{std::string(game), release->dir, size->bytes, size->kept};
}

std::expected<std::uint64_t, std::string> uninstall_game(Jobs& jobs, Guard& guard,
                                                         EventSink& events, std::string_view game,
                                                         const std::string& dir) {
  const auto prepared = prepared_for(jobs, game, dir);
  if (!prepared) return std::unexpected(std::string(keys::generic));
  // Looked up again because time passes between the prompt and the confirmation: the folder may
  // have been updated or replaced, and the stored list would no longer fit it.
  auto release = installed_release(game, dir);
  if (!release || !same_release(*release, prepared->release)) {
    return std::unexpected(std::string(keys::generic));
  }
  const std::string& folder = prepared->release.dir;

  // Filled on the one path that leaves the block below without returning.
  std::expected<update::Removed, std::string> removed;
  {
    auto job = begin_job(jobs, std::string(game), folder, JobKind::Uninstall);
    if (!job) return std::unexpected(job.error());
    // Created only after `begin_job` has succeeded, so a busy answer doesn't end the other job. It
    // ends this job at the closing brace, before the shortcuts and settings are touched.
    JobScope scope(jobs, events);
    enter_phase(events, **job, JobPhase::Removing);
    removed = remove_under_claim(guard, *prepared);
  }
  if (!removed) {
    log::warn(log::target::uninstall,
              "uninstall: " + std::string(game) + " stopped: " + mask_profile(removed.error()));
    return std::unexpected(removed.error());
  }

  // From here on nothing turns the result into an error: the files are removed, and what remains
  // is tidying up.
  const std::size_t shortcuts = remove_shortcuts(prepared->release.executable);
  forget_folder_in_settings(folder);
  log::info(log::target::uninstall,
            "uninstalled " + std::string(game) + " from " + mask_profile(folder) + ": " +
                std::to_string(removed->files) + " files (" + update::megabytes(removed->bytes) +
                " MB) and " + std::to_string(shortcuts) + " shortcut(s) removed; " +
                std::to_string(removed->kept) + " of the player's files stay");
  return removed->kept;
}

}  // namespace corvane
