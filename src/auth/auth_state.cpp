#include "auth/auth_state.h"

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

void cancel_sign_in(AuthState& auth) {
  auth.cancel.store(true);
}

}  // namespace corvane
