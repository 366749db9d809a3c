// The lock around the stored refresh token. Every launcher process (the window
// and any number of headless calls) keeps its own access token but shares the
// one stored refresh token, which the members area replaces on every renewal:
// two processes renewing with the same token at once would have one refused
// and signed out. So reading, renewing and storing it run one at a time, in
// this process and across processes.
#pragma once

#include <expected>
#include <mutex>
#include <string>

#include "auth/auth_state.h"
#include "platform/file_lock.h"

namespace corvane {

struct SessionHold {
  std::unique_lock<std::mutex> threads;  // `AuthState::session_lock`
  platform::FileLock processes;
};

// The file other launcher processes lock beside this one: "session.lock" in the
// launcher's local data folder (made when missing).
std::expected<std::string, std::string> session_lock_file();

// Takes the in-process lock, then the cross-process one, waiting for both.
// Fails with a text when the lock file cannot be made or locked; the in-process
// lock is then not held.
std::expected<SessionHold, std::string> hold_session(AuthState& auth);

// Takes only the cross-process lock, for a caller that already holds
// `AuthState::session_lock`.
std::expected<platform::FileLock, std::string> lock_other_processes();

}  // namespace corvane
