// The six pieces of state shared by every command handler for the life of the
// process, in the order they are registered. Each guards itself.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "auth/auth_state.h"
#include "common/events.h"
#include "common/launcher_folders.h"
#include "common/throttle.h"
#include "desktop/shell.h"
#include "guard/guard.h"
#include "install/jobs.h"
#include "selfupdate/latest.h"

namespace corvane {

// The game a deep link asked for, until the page takes it.
struct PendingGame {
  std::mutex lock;
  std::optional<std::string> game;
};

// The launcher update on offer: the newer feed of the last successful check.
struct Offered {
  std::mutex lock;
  std::optional<selfupdate::Latest> latest;
};

struct ManagedState {
  PendingGame pending_game;
  AuthState auth;
  Jobs jobs;
  Guard guard{[] { return made_local_folder({"locks"}); }};
  Throttle throttle;
  Offered offered;
};

// What a command handler reaches.
struct App {
  ManagedState state;
  EventSink& events;
  Shell& shell;
};

}  // namespace corvane
