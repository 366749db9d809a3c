// The six pieces of state shared by every command handler for the life of the
// process, in the order they are registered. Each guards itself.
#pragma once

#include "auth/auth_state.h"
#include "common/events.h"
#include "common/launcher_folders.h"
#include "common/throttle.h"
#include "deeplink/deep_link.h"
#include "desktop/shell.h"
#include "guard/guard.h"
#include "install/jobs.h"
#include "selfupdate/self_update.h"

namespace corvane {

struct ManagedState {
  PendingGame pending_game;
  AuthState auth;
  Jobs jobs;
  Guard guard{[] { return made_local_folder({"locks"}); }};
  Throttle throttle;
  selfupdate::Offered offered;
};

// Whether a game job runs or a game folder is claimed: the launcher must not
// close under either.
inline bool game_work_under_way(const ManagedState& state) {
  return state.jobs.current() != nullptr || state.guard.any_held();
}

// What a command handler reaches.
struct App {
  ManagedState state;
  EventSink& events;
  Shell& shell;
};

}  // namespace corvane
