// Browser sign-in: an authorization-code flow with PKCE (S256) whose redirect
// comes back to a one-shot listener on 127.0.0.1. The launcher never sees the
// password.
#pragma once

#include <expected>
#include <string>

#include "auth/account_status.h"
#include "auth/auth_state.h"
#include "desktop/shell.h"

namespace corvane {

// The texts the page wants shown in the browser tab.
struct SignInPages {
  std::string done;
  std::string cancelled;
};

// The account status once the flow has ended (also when the player
// cancelled or the wait ran out), or a "error.signin.*" key.
std::expected<AccountStatus, std::string> sign_in(AuthState& auth, Shell& shell,
                                                  const SignInPages& pages);

// "{base}/launcher/authorize?..." with the query keys in their fixed order.
std::string authorization_url(const std::string& base, const std::string& challenge,
                              const std::string& state, const std::string& redirect_uri);

}  // namespace corvane
