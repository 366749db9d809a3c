#include "auth/auth_state.h"

#include <chrono>
#include <utility>

namespace corvane {

void AuthState::put_notice(std::optional<std::string_view> key) {
  std::lock_guard hold(notice_lock_);
  if (key)
    notice_ = std::string(*key);
  else
    notice_.reset();
}

std::optional<std::string> AuthState::take_notice() {
  std::lock_guard hold(notice_lock_);
  return std::exchange(notice_, std::nullopt);
}

namespace {

// How long a cancel that found no sign-in running waits for one to start: far
// longer than a command takes to reach its thread, far shorter than a player
// takes to start another sign-in.
constexpr auto kEarlyCancelKept = std::chrono::seconds(5);

}  // namespace

void cancel_sign_in(AuthState& auth) {
  std::lock_guard hold(auth.sign_in_lock_);
  auth.cancelled_at_ = std::chrono::steady_clock::now();
  auth.cancel.store(true);
}

SignInRun::SignInRun(AuthState& auth) : auth_(auth) {
  std::lock_guard hold(auth_.sign_in_lock_);
  const bool stale = std::chrono::steady_clock::now() - auth_.cancelled_at_ > kEarlyCancelKept;
  if (auth_.sign_ins_ == 0 && stale) auth_.cancel.store(false);
  ++auth_.sign_ins_;
}

SignInRun::~SignInRun() {
  std::lock_guard hold(auth_.sign_in_lock_);
  if (--auth_.sign_ins_ == 0) auth_.cancel.store(false);
}

}  // namespace corvane
