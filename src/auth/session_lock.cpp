/*
 * Guards the stored session with two locks, the mutex in `AuthState` and a lock on a file in the
 * local data folder, and hands both back as one movable hold.
 */
#include "auth/session_lock.h"

#include "common/launcher_folders.h"
#include "common/mask.h"
#include "platform/path.h"

namespace corvane {

std::expected<std::string, std::string> session_lock_file() {
  auto folder = made_local_folder();
  if (!folder) return std::unexpected(folder.error());
  return platform::join_path(*folder, "session.lock");
}

std::expected<platform::FileLock, std::string> lock_other_processes() {
  auto path = session_lock_file();
  if (!path) return std::unexpected("the session lock: " + mask_profile(path.error()));
  auto lock = platform::lock_file(*path);
  if (!lock) return std::unexpected("the session lock: " + mask_profile(lock.error().text()));
  return std::move(*lock);
}

std::expected<SessionHold, std::string> hold_session(AuthState& auth) {
  // The early return below destroys this guard, which unlocks the mutex again when the file cannot
  // be locked.
  std::unique_lock threads(auth.session_lock);
  auto processes = lock_other_processes();
  if (!processes) return std::unexpected(processes.error());
  return SessionHold{std::move(threads), std::move(*processes)};
}

}  // namespace corvane
