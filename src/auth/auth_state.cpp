#include "auth/auth_state.h"

namespace corvane {

void sign_out_on_uninstall() {
  // No session can exist before sign-in is part of the launcher, so there is
  // nothing to end yet.
}

void cancel_sign_in(AuthState& auth) {
  auth.cancel.store(true);
}

}  // namespace corvane
