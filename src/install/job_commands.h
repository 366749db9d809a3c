// The commands that run a job on a game folder: install, update, repair,
// verify and the restore of the previous version. Each answers when its job
// has ended; progress goes out as events meanwhile.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "auth/auth_state.h"
#include "common/events.h"
#include "common/throttle.h"
#include "guard/guard.h"
#include "install/jobs.h"
#include "library/shortcuts.h"

namespace corvane {

// What the job commands share with the rest of the launcher.
struct JobServices {
  AuthState& auth;
  Jobs& jobs;
  Guard& guard;
  EventSink& events;
  const Throttle* throttle = nullptr;
};

// Job results (see `job_result_json`) or error keys.
std::expected<Json, std::string> start_install(JobServices& services, const std::string& game,
                                               const ShortcutChoice& shortcuts);
std::expected<Json, std::string> start_update(JobServices& services, const std::string& game,
                                              const std::string& dir,
                                              const std::optional<std::string>& edition);
std::expected<Json, std::string> start_repair(JobServices& services, const std::string& game,
                                              const std::string& dir);

// The verify summary, or an error key.
std::expected<Json, std::string> verify_game(JobServices& services, const std::string& game,
                                             const std::string& dir);

// Nothing on success, or an error key.
std::expected<void, std::string> restore_previous(JobServices& services, const std::string& dir);

}  // namespace corvane
