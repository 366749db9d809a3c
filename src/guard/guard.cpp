/*
 * Keeps two tables under one mutex, both by guard key: `entries_` holds a folder's activity or
 * recorded error, and `process_locks_` counts the holds that share one file lock. A claim is a
 * hold plus an entry, and the destructors of Claim and Hold undo their part by calling back into
 * the guard. Those calls take the mutex, so neither may be destroyed while it is locked, and the
 * guard must outlive both.
 */
#include "guard/guard.h"

#include <utility>

#include "common/error_key.h"
#include "common/mask.h"
#include "crypto/hash.h"
#include "guard/guard_key.h"
#include "platform/path.h"

namespace corvane {

std::string folder_lock_name(std::string_view folder) {
  crypto::Sha256 hash;
  // A guard key may be passed as the folder, as `hold_locked` does: making a key of a key changes
  // nothing.
  hash.update(guard_key(folder));
  return hash.finish_hex() + ".lock";
}

Guard::Hold::Hold(Hold&& other) noexcept
    : guard_(std::exchange(other.guard_, nullptr)), key_(std::move(other.key_)) {}

Guard::Hold::~Hold() {
  if (guard_ != nullptr) guard_->let_go(key_);
}

Guard::Claim::Claim(Claim&& other) noexcept
    : guard_(std::exchange(other.guard_, nullptr)),
      key_(std::move(other.key_)),
      recorded_(std::move(other.recorded_)),
      hold_(std::move(other.hold_)) {}

Guard::Claim::~Claim() {
  if (guard_ != nullptr) guard_->release(key_, std::move(recorded_));
}

// A refused claim leaves `entries_` untouched, so a recorded key survives it. `activity` must not
// be empty, since an entry without one reads as not held. `running` is called with the mutex
// locked and so must not call the guard.
std::expected<Guard::Claim, std::string> Guard::claim(std::string_view folder,
                                                      std::string_view activity,
                                                      const RunningCheck& running) {
  std::string key = guard_key(folder);
  std::lock_guard locked(lock_);
  if (auto it = entries_.find(key); it != entries_.end() && !it->second.activity.empty()) {
    return std::unexpected(std::string(keys::install_busy));
  }
  // Unknown counts as running: a claim must not change a folder whose game may be open.
  if (running && running() != Running::No) {
    return std::unexpected(std::string(keys::play_running));
  }
  // Last, since a hold let go here would take the guard's lock again.
  auto held = hold_locked(key);
  if (!held) return std::unexpected(held.error());
  // Overwrites a recorded key if there is one.
  entries_[key] = GuardEntry{std::string(activity), {}};
  return Claim(this, std::move(key), std::move(*held));
}

std::expected<Guard::Hold, std::string> Guard::hold(std::string_view folder) {
  std::lock_guard locked(lock_);
  // `entries_` is not consulted, so a hold succeeds on a folder this process has already claimed.
  return hold_locked(guard_key(folder));
}

// Non-blocking, since it runs under the guard's lock: a folder another process
// holds is busy now, not later.
std::expected<Guard::Hold, std::string> Guard::hold_locked(const std::string& key) {
  // No table entry is made here; `let_go` later finds none and returns.
  if (!lock_folder_) return Hold(this, key);
  if (auto it = process_locks_.find(key); it != process_locks_.end()) {
    ++it->second.holders;
    return Hold(this, key);
  }
  auto folder = lock_folder_();
  if (!folder) return std::unexpected(error_with_detail(keys::generic, mask_profile(folder.error())));
  // An error means the lock could not be tried; an empty value means another holder has it.
  auto taken = platform::try_lock_file(platform::join_path(*folder, folder_lock_name(key)));
  if (!taken) {
    return std::unexpected(error_with_detail(keys::generic, mask_profile(taken.error().text())));
  }
  if (!*taken) return std::unexpected(std::string(keys::install_busy));
  // A claim and a separate hold on one folder bring the count to 2, and the file lock goes when
  // both have ended.
  process_locks_.emplace(key, ProcessLock{std::move(**taken), 1});
  return Hold(this, key);
}

void Guard::forget_recorded(std::string_view folder) {
  std::lock_guard hold(lock_);
  auto it = entries_.find(guard_key(folder));
  if (it != entries_.end() && it->second.activity.empty()) entries_.erase(it);
}

std::optional<GuardEntry> Guard::look(std::string_view folder) const {
  std::lock_guard hold(lock_);
  auto it = entries_.find(guard_key(folder));
  if (it == entries_.end()) return std::nullopt;
  // A copy, so it stays valid after the mutex is released, though the folder's state may have
  // changed by then.
  return it->second;
}

bool Guard::any_held() const {
  std::lock_guard hold(lock_);
  for (const auto& [key, entry] : entries_) {
    if (!entry.activity.empty()) return true;
  }
  return false;
}

void Guard::while_locked(std::string_view folder,
                         const std::function<void(const GuardEntry*)>& work) const {
  const std::string key = guard_key(folder);
  std::lock_guard hold(lock_);
  auto it = entries_.find(key);
  work(it == entries_.end() ? nullptr : &it->second);
}

void Guard::let_go(const std::string& key) {
  std::lock_guard locked(lock_);
  auto it = process_locks_.find(key);
  if (it == process_locks_.end() || --it->second.holders > 0) return;
  process_locks_.erase(it);
}

void Guard::release(const std::string& key, std::string recorded) {
  std::lock_guard hold(lock_);
  if (recorded.empty()) {
    entries_.erase(key);
  } else {
    entries_[key] = GuardEntry{{}, std::move(recorded)};
  }
}

}  // namespace corvane
