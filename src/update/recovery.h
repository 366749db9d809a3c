// Finishing interrupted folder changes under the folder guard: before any
// work on a folder, at start-up in the background, and the player's restore
// of the previous version. Also the discard of the backup once the updated
// version has started.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "guard/guard.h"
#include "update/update_error.h"

namespace corvane::update {

// "error.play.recoveryNeeded" with the error's text, the profile masked: what
// the guard keeps for a folder whose change could not be finished or undone.
std::string recovery_key(const UpdateError& error);

// Finishes the interrupted change with the folder already claimed for
// "recovering"; the error key when that fails, which stays recorded in the
// guard for the folder.
std::optional<std::string> recover(const std::string& game_folder, Guard::Claim claim);

// Nothing when the folder may be used; otherwise "error.play.recovering",
// "error.play.updating", the guard's key or "error.play.recoveryNeeded|...".
std::optional<std::string> ensure_recovered(Guard& guard, const std::string& game_folder);

// Recovers, one after another on a thread of their own, the candidates that
// need it and are free. The guard must outlive that thread: a caller whose
// guard goes away first waits for it with wait_for_recovery_at_start.
void recover_at_start(Guard& guard, const std::vector<std::string>& candidates);

// Waits for the start-up recovery, if one runs; for a process about to end.
void wait_for_recovery_at_start();

// Discards the backup once the updated version has started; skips the work
// when the folder is busy.
void discard_after_start(Guard& guard, const std::string& game_folder);

// The player's restore of the previous version, with the folder claimed for
// "restoring" (the running check refuses while the game runs); `claimed` hears
// when the claim is held. Nothing on success, or the error key to answer.
std::optional<std::string> restore_previous(Guard& guard, const std::string& game_folder,
                                            const Guard::RunningCheck& running,
                                            const std::function<void()>& claimed = {});

}  // namespace corvane::update
