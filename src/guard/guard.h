// The folder guard: which game folders some operation holds right now, so that
// two operations never change one folder at once.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "guard/running.h"

namespace corvane {

namespace activity {
inline constexpr std::string_view installing = "installing";
inline constexpr std::string_view restoring = "restoring";
inline constexpr std::string_view recovering = "recovering";
inline constexpr std::string_view discarding = "discarding";
inline constexpr std::string_view removing = "removing";
}  // namespace activity

// Exactly one member is set: what holds the folder, or the error key a failed
// recovery left while nothing holds it.
struct GuardEntry {
  std::string activity;
  std::string recorded_key;
};

class Guard {
 public:
  using RunningCheck = std::function<Running()>;

  // Holds a folder until destroyed. `record` leaves an error key in the
  // folder's entry instead of freeing it.
  class Claim {
   public:
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&&) = delete;
    Claim(const Claim&) = delete;
    ~Claim();

    const std::string& key() const { return key_; }
    void record(std::string error_key) { recorded_ = std::move(error_key); }

   private:
    friend class Guard;
    Claim(Guard* guard, std::string key) : guard_(guard), key_(std::move(key)) {}
    Guard* guard_;
    std::string key_;
    std::string recorded_;
  };

  // "error.install.busy" when an activity holds the folder; "error.play.running"
  // when `running` answers anything but No. A recorded key does not block.
  std::expected<Claim, std::string> claim(std::string_view folder, std::string_view activity,
                                          const RunningCheck& running = {});

  // Drops the error key a failed recovery left, once the folder is fine
  // again; an activity holding the folder is left alone.
  void forget_recorded(std::string_view folder);

  // A look without claiming; none when the folder is free.
  std::optional<GuardEntry> look(std::string_view folder) const;

  // True while an activity holds any folder; recorded keys do not count.
  bool any_held() const;

  // Runs `work` with the folder's entry (null when free) while the guard's lock
  // is held, so that no claim on any folder begins meanwhile. `work` must not
  // call back into the guard.
  void while_locked(std::string_view folder,
                    const std::function<void(const GuardEntry*)>& work) const;

 private:
  void release(const std::string& key, std::string recorded);

  mutable std::mutex lock_;
  std::unordered_map<std::string, GuardEntry> entries_;
};

}  // namespace corvane
