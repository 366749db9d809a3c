/*
 * Turns a failed update into two strings: a readable line for the log and a key, often with a
 * detail attached, for the page. Both are chosen by the error's kind in parallel switches, so a
 * new kind needs a case in text() and in key(). The builders below go through one helper that sets
 * kind and message and leaves the other fields at their defaults. Space errors carry byte counts
 * instead of a message, and these become text only when a string is asked for.
 */
#include "update/update_error.h"

#include "common/error_key.h"
#include "common/mask.h"

namespace corvane::update {
namespace {

// Both text() and key() use this, so log and page show the same figures. Each is rounded down by
// itself: 3,145,728 needed and 1,572,864 free give "3 MB needed, 1 MB free".
std::string space_detail(const UpdateError& e) {
  return megabytes(e.needed) + " MB needed, " + megabytes(e.free) + " MB free";
}

}  // namespace

std::string UpdateError::text() const {
  switch (kind) {
    case UpdateErrorKind::Manifest: return "manifest refused: " + message;
    case UpdateErrorKind::Space: return "not enough free space: " + space_detail(*this);
    case UpdateErrorKind::Download: return "download failed: " + message;
    case UpdateErrorKind::Disk: return "disk: " + message;
    case UpdateErrorKind::Changed: return "files changed during the update: " + message;
    case UpdateErrorKind::Swap: return "swap failed, previous version restored: " + message;
    case UpdateErrorKind::InTheWay: return "in the way: " + message + "; nothing was changed";
    case UpdateErrorKind::RecoveryRequired:
      return message + "; undoing it failed too (" + recovery + "); the folder needs recovery";
    case UpdateErrorKind::GameRunning:
      return "the game is running; the staged update waits until it is closed";
  }
  // Reached only if kind holds a value outside the enumerators, as each of them returns above.
  return message;
}

std::string UpdateError::key() const {
  switch (kind) {
    case UpdateErrorKind::Manifest:
      // A newer manifest layout is something only a newer launcher can read.
      if (message.starts_with("unknown manifest format")) {
        // Chosen by the opening words of the message, so rewording that text where the error is
        // built would send it to the update_manifest key instead.
        return std::string(keys::install_launcher_outdated);
      }
      return error_with_detail(keys::update_manifest, message);
    case UpdateErrorKind::Space: return error_with_detail(keys::install_space, space_detail(*this));
    case UpdateErrorKind::Download: return error_with_detail(keys::update_download, message);
    // Paths in these details may name the player's profile; the page never sees it.
    case UpdateErrorKind::Disk: return error_with_detail(keys::update_disk, mask_profile(message));
    case UpdateErrorKind::Changed: return error_with_detail(keys::update_changed, message);
    case UpdateErrorKind::Swap:
      return error_with_detail(keys::update_restored, mask_profile(message));
    case UpdateErrorKind::InTheWay:
      return error_with_detail(keys::update_in_the_way, mask_profile(message));
    case UpdateErrorKind::RecoveryRequired:
      // Masks the joined text, so that both the failure and the reason the undo failed are
      // covered.
      return error_with_detail(keys::update_recovery_required, mask_profile(text()));
    case UpdateErrorKind::GameRunning: return std::string(keys::update_game_running);
  }
  return std::string(keys::generic);
}

std::string megabytes(std::uint64_t bytes) {
  return std::to_string(bytes / 1'048'576);
}

UpdateError with_message(UpdateErrorKind kind, std::string message) {
  UpdateError error;
  error.kind = kind;
  error.message = std::move(message);
  return error;
}

UpdateError manifest_error(std::string message) {
  return with_message(UpdateErrorKind::Manifest, std::move(message));
}
UpdateError download_error(std::string message) {
  return with_message(UpdateErrorKind::Download, std::move(message));
}
UpdateError disk_error(std::string message) {
  return with_message(UpdateErrorKind::Disk, std::move(message));
}
UpdateError in_the_way(std::string message) {
  return with_message(UpdateErrorKind::InTheWay, std::move(message));
}

UpdateError space_error(std::uint64_t needed, std::uint64_t free) {
  UpdateError error = with_message(UpdateErrorKind::Space, {});
  error.needed = needed;
  error.free = free;
  return error;
}

}  // namespace corvane::update
