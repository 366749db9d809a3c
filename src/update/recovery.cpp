/*
 * Settles a folder's interrupted or finished change while holding the guard's claim on it.
 * ensure_recovered and recover_at_start first ask needs_recovery, then claim the folder and move
 * the claim into recover, which finishes the change or records why it could not. At start-up that
 * happens on one background thread, whose handle sits in a static shared with
 * wait_for_recovery_at_start. Discarding a backup and restoring from it take claims of their own.
 */
#include "update/recovery.h"

#include <mutex>
#include <thread>

#include "common/error_key.h"
#include "common/mask.h"
#include "log/log.h"
#include "update/restore.h"
#include "update/swap.h"

namespace corvane::update {

std::string recovery_key(const UpdateError& error) {
  return error_with_detail(keys::play_recovery_needed, mask_profile(error.text()));
}

namespace {

struct StartupRecovery {
  // A process that ends without waiting stops the recovery with it, as a
  // closed launcher would; the journal lets the next start finish it.
  ~StartupRecovery() {
    // Destroying a std::thread that is still joinable would end the process through
    // std::terminate.
    if (thread.joinable()) thread.detach();
  }
  // Guards the handle below, so two callers cannot join or replace it at once.
  std::mutex lock;
  std::thread thread;
};

StartupRecovery& startup_recovery() {
  static StartupRecovery running;
  return running;
}

// Only another launcher process (or a lock file that cannot be opened) can
// refuse a folder no activity here holds; its change is its own to finish.
void log_left_alone(const std::string& folder, const std::string& key) {
  if (key == keys::install_busy) {
    log::info(log::target::install, "start-up: another launcher process is working on " +
                                        mask_profile(folder) + "; its recovery is left to it");
    return;
  }
  log::warn(log::target::install,
            "start-up: " + mask_profile(folder) + " can't be recovered now (" + key + ")");
}

}  // namespace

std::optional<std::string> recover(const std::string& g, Guard::Claim claim) {
  auto finished = finish_interrupted(g);
  const std::string folder = mask_profile(g);
  if (!finished) {
    const std::string key = recovery_key(finished.error());
    log::warn(log::target::install,
              "recovery: " + folder + " still needs it: " + mask_profile(finished.error().text()));
    claim.record(key);
    return key;
  }
  // Two layers: the expected tells whether recovery worked, the optional inside whether there was
  // a change to finish.
  if (*finished) {
    log::warn(log::target::install, "recovery: an interrupted change to " + (*finished)->to +
                                        " was finished in " + folder);
  }
  return std::nullopt;
}

std::optional<std::string> ensure_recovered(Guard& guard, const std::string& g) {
  // With nothing left to recover, a key recorded by an earlier failure no longer applies and is
  // dropped.
  if (!needs_recovery(g)) {
    guard.forget_recorded(g);
    return std::nullopt;
  }
  // An entry without an activity does not block: the claim below is tried, and with it a new
  // recovery.
  if (auto entry = guard.look(g); entry && !entry->activity.empty()) {
    return std::string(entry->activity == activity::recovering ? keys::play_recovering
                                                               : keys::play_updating);
  }
  auto claim = guard.claim(g, activity::recovering);
  // Refused though no activity here holds it: another launcher process works on it.
  if (!claim && claim.error() == keys::install_busy) return std::string(keys::play_updating);
  if (!claim) return claim.error();
  return recover(g, std::move(*claim));
}

void recover_at_start(Guard& guard, const std::vector<std::string>& candidates) {
  // Claims are taken on the calling thread and kept here, so a folder late in the list is already
  // held while earlier ones are recovered.
  std::vector<std::pair<std::string, Guard::Claim>> kept;
  for (const std::string& folder : candidates) {
    if (!needs_recovery(folder)) continue;
    if (auto entry = guard.look(folder); entry && !entry->activity.empty()) continue;
    auto claim = guard.claim(folder, activity::recovering);
    if (!claim) {
      log_left_alone(folder, claim.error());
      continue;
    }
    // The process that held it may have finished the change meanwhile.
    if (needs_recovery(folder)) kept.emplace_back(folder, std::move(*claim));
  }
  if (kept.empty()) return;
  log::info(log::target::install,
            "start-up: " + std::to_string(kept.size()) + " folder(s) to recover");
  auto& running = startup_recovery();
  std::lock_guard hold(running.lock);
  // Assigning over a joinable thread would call std::terminate, so a second call waits here until
  // the earlier run ends.
  if (running.thread.joinable()) running.thread.join();
  // The lambda owns the claims and is mutable because each one is moved out into recover.
  running.thread = std::thread([kept = std::move(kept)]() mutable {
    for (auto& [folder, claim] : kept) (void)recover(folder, std::move(claim));
  });
}

void wait_for_recovery_at_start() {
  auto& running = startup_recovery();
  std::lock_guard hold(running.lock);
  if (running.thread.joinable()) running.thread.join();
}

void discard_after_start(Guard& guard, const std::string& g) {
  auto claim = guard.claim(g, activity::discarding);
  if (!claim) return;
  std::optional<UpdateError> error;
  bool discarded = false;
  auto journal = read_journal(g);
  // Without a journal, or in a state other than Swapped, both flags stay unset: the backup is left
  // alone and nothing is logged.
  if (!journal) {
    error = journal.error();
  } else if (*journal && (*journal)->state == JournalState::Swapped) {
    auto done = discard_backup(g);
    discarded = done.has_value();
    if (!done) error = done.error();
  }
  if (discarded) {
    log::info(log::target::library,
              "the updated version has started; removed the previous version's backup");
  }
  if (error) {
    log::warn(log::target::library,
              "previous version's backup stays for now: " + mask_profile(error->text()));
  }
}

std::optional<std::string> restore_previous(Guard& guard, const std::string& g,
                                            const Guard::RunningCheck& running,
                                            const std::function<void()>& claimed) {
  auto claim = guard.claim(g, activity::restoring, running);
  if (!claim) return claim.error();
  if (claimed) claimed();
  auto restored = restore_from_backup(g);
  if (!restored) {
    const UpdateError& error = restored.error();
    // A failed restore may leave a change half done. The guard then keeps the recovery key while
    // the caller gets a different one; otherwise the folder needs no recovery and the error alone
    // is reported.
    if (needs_recovery(g)) {
      claim->record(recovery_key(error));
      return error_with_detail(keys::update_recovery_required, mask_profile(error.text()));
    }
    if (error.kind == UpdateErrorKind::InTheWay) return error.key();
    return error_with_detail(keys::restore_failed, mask_profile(error.text()));
  }
  // Success with an empty value means that nothing was restored.
  if (!*restored) return std::string(keys::restore_unavailable);
  log::info(log::target::install,
            "restored " + (*restored)->from.value_or("?") + " in " + mask_profile(g));
  return std::nullopt;
}

}  // namespace corvane::update
