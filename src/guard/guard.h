// The folder guard: which game folders some operation holds right now, so that
// two operations never change one folder at once, in this process or in any
// other launcher process beside it.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "guard/running.h"
#include "platform/file_lock.h"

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
  // The folder the per-folder lock files live in, made ready for writing.
  using LockFolder = std::function<std::expected<std::string, std::string>()>;

  // Within this process only: for tests that run no other launcher beside them.
  Guard() = default;
  // Every claim and hold also takes an operating-system lock on a file in
  // `lock_folder` named after the folder, so that another launcher process
  // with the same folder finds it busy.
  explicit Guard(LockFolder lock_folder) : lock_folder_(std::move(lock_folder)) {}

  // Keeps other launcher processes away from a folder until destroyed,
  // without marking it busy in this one: for work that only prepares beside
  // the folder (staging) or only reads it (verify), and as the first step of
  // every claim. Holds on one folder in one process share one lock.
  class Hold {
   public:
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&&) = delete;
    Hold(const Hold&) = delete;
    ~Hold();

   private:
    friend class Guard;
    Hold(Guard* guard, std::string key) : guard_(guard), key_(std::move(key)) {}
    Guard* guard_;
    std::string key_;
  };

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
    Claim(Guard* guard, std::string key, Hold hold)
        : guard_(guard), key_(std::move(key)), hold_(std::move(hold)) {}
    Guard* guard_;
    std::string key_;
    std::string recorded_;
    Hold hold_;  // declared last: the entry goes before other processes may come in
  };

  // "error.install.busy" when another launcher process holds the folder;
  // "error.generic|..." when its lock file cannot be opened.
  std::expected<Hold, std::string> hold(std::string_view folder);

  // "error.install.busy" when an activity holds the folder, here or in another
  // launcher process; "error.play.running" when `running` answers anything but
  // No. A recorded key does not block.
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
  struct ProcessLock {
    platform::FileLock file;
    int holders = 0;
  };

  std::expected<Hold, std::string> hold_locked(const std::string& key);
  void release(const std::string& key, std::string recorded);
  void let_go(const std::string& key);

  LockFolder lock_folder_;
  mutable std::mutex lock_;
  std::unordered_map<std::string, GuardEntry> entries_;
  std::unordered_map<std::string, ProcessLock> process_locks_;
};

// The name of a folder's lock file: a hash of its guard key, so that any
// spelling of the folder finds the same file and no path reaches the name.
std::string folder_lock_name(std::string_view folder);

}  // namespace corvane
