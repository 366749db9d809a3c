// Virus scanners, the search indexer and sync clients open a file for a
// moment, often without sharing deletion, and Windows then refuses to move,
// delete or start it. Such a hold ends on its own, so an operation that
// meets one is tried again a few times, a short while apart.
//
// Ten tries 100 ms apart, about a second in all: these programs let go
// within a few hundred milliseconds, and a file held for longer is held on
// purpose (an editor, a running game), which the player must hear about
// rather than wait on.
#pragma once

#include <windows.h>

#include <utility>

#include "platform/error.h"

namespace corvane::platform::win32 {

inline constexpr int kHeldTries = 10;
inline constexpr DWORD kHeldPauseMs = 100;

// The answers to a move or deletion of an entry that another program holds
// open. Access denied is among them: it is what a file whose deletion is
// pending, or a folder held open, answers.
inline bool held_by_another(const OsError& error) {
  const auto code = static_cast<DWORD>(error.code);
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
         code == ERROR_LOCK_VIOLATION;
}

// The answers to starting a program whose file another program holds open.
inline bool in_use(const OsError& error) {
  const auto code = static_cast<DWORD>(error.code);
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// Runs `attempt` (which answers a Result) until it succeeds, fails for a
// reason `held` does not accept, or has had all its tries.
template <class Attempt, class Held>
auto while_held(Attempt&& attempt, Held&& held) {
  for (int tries = 1;; ++tries) {
    auto result = attempt();
    if (result || tries == kHeldTries || !held(result.error())) return result;
    Sleep(kHeldPauseMs);
  }
}

template <class Attempt>
auto while_held(Attempt&& attempt) {
  return while_held(std::forward<Attempt>(attempt), held_by_another);
}

}  // namespace corvane::platform::win32
