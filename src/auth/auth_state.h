// The sign-in session and the sign-in in progress: one per process, empty at start.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The access token in memory: a cache of what the stored refresh token buys.
struct Session {
  std::optional<std::string> access_token;
  std::chrono::steady_clock::time_point until{};  // used while now is before this
};

struct AuthState {
  // Raised by `cancel_sign_in`, cleared when a sign-in starts; a waiting
  // sign-in looks at it every 100 ms.
  std::atomic<bool> cancel{false};

  // Held across a token renewal, so that concurrent callers wait for the one
  // renewal and reuse its result instead of each spending the refresh token.
  std::mutex session_lock;
  Session session;

  // Why the members area ended the session, for the page to tell once. Its
  // lock is never held across a request.
  void put_notice(std::optional<std::string_view> key);
  std::optional<std::string> take_notice();

 private:
  std::mutex notice_lock_;
  std::optional<std::string> notice_;
};

// Raises the cancel flag of a sign-in that waits for the browser; never blocks.
void cancel_sign_in(AuthState& auth);

}  // namespace corvane
