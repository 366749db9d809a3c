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
  // The refresh token stored together with the access token.
  std::string refresh_token;
};

struct AuthState {
  // Raised by `cancel_sign_in`; a waiting sign-in looks at it every 100 ms.
  // Lowered when the last running sign-in ends, or when a sign-in starts long
  // after a cancel that found none running (see `SignInRun`).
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
  friend void cancel_sign_in(AuthState& auth);
  friend class SignInRun;

  std::mutex notice_lock_;
  std::optional<std::string> notice_;

  // Sign-ins running now, and when the cancel flag last went up.
  std::mutex sign_in_lock_;
  int sign_ins_ = 0;
  std::chrono::steady_clock::time_point cancelled_at_{};
};

// Raises the cancel flag for every sign-in running or about to start. The page
// may send its cancel before the sign-in it asked for has begun, so a cancel
// that finds none running is kept for a sign-in that starts soon after; one
// that starts later ignores it. Never waits for more than a short lock.
void cancel_sign_in(AuthState& auth);

// One running sign-in, from its start to its end.
class SignInRun {
 public:
  explicit SignInRun(AuthState& auth);
  ~SignInRun();
  SignInRun(const SignInRun&) = delete;
  SignInRun& operator=(const SignInRun&) = delete;

 private:
  AuthState& auth_;
};

}  // namespace corvane
