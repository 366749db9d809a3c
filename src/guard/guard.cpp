#include "guard/guard.h"

#include <utility>

#include "common/error_key.h"
#include "guard/guard_key.h"

namespace corvane {

Guard::Claim::Claim(Claim&& other) noexcept
    : guard_(std::exchange(other.guard_, nullptr)),
      key_(std::move(other.key_)),
      recorded_(std::move(other.recorded_)) {}

Guard::Claim::~Claim() {
  if (guard_ != nullptr) guard_->release(key_, std::move(recorded_));
}

std::expected<Guard::Claim, std::string> Guard::claim(std::string_view folder,
                                                      std::string_view activity,
                                                      const RunningCheck& running) {
  std::string key = guard_key(folder);
  std::lock_guard hold(lock_);
  if (auto it = entries_.find(key); it != entries_.end() && !it->second.activity.empty()) {
    return std::unexpected(std::string(keys::install_busy));
  }
  // Unknown counts as running: a claim must not change a folder whose game may be open.
  if (running && running() != Running::No) {
    return std::unexpected(std::string(keys::play_running));
  }
  entries_[key] = GuardEntry{std::string(activity), {}};
  return Claim(this, std::move(key));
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

void Guard::release(const std::string& key, std::string recorded) {
  std::lock_guard hold(lock_);
  if (recorded.empty()) {
    entries_.erase(key);
  } else {
    entries_[key] = GuardEntry{{}, std::move(recorded)};
  }
}

}  // namespace corvane
