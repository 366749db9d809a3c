// The sign-in session and the sign-in in progress.
#pragma once

#include <atomic>

namespace corvane {

struct AuthState {
  // Raised by `cancel_sign_in`; a waiting sign-in looks at it every 100 ms.
  std::atomic<bool> cancel{false};
};

// The launcher's uninstaller starts the launcher with "--sign-out-on-uninstall"
// to end the session at the members area and delete the stored token.
void sign_out_on_uninstall();

// Raises the cancel flag of a sign-in that waits for the browser.
void cancel_sign_in(AuthState& auth);

}  // namespace corvane
