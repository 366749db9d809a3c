// The members-area session: the refresh token in the system's secret store,
// the access token in memory, and the rules for renewing, losing and ending
// them.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "auth/account_status.h"
#include "auth/auth_state.h"
#include "auth/members_area.h"
#include "platform/credentials.h"

namespace corvane {

// The one stored refresh token.
platform::CredentialName refresh_token_credential();

// Stores the refresh token (replacing the stored one) and keeps the access
// token until "expires_in" minus a minute. Called with the session lock held.
// Failure: "error.signin.credentialManager|{detail}", the session untouched.
std::expected<std::string, std::string> store_tokens(Session& session, const TokenResponse& tokens);

struct AccessToken {
  std::string token;
  // The refresh token stored together with it. When the members area refuses
  // the access token, the stored one is deleted only while it is still this.
  std::string refresh_token;
};
struct NotSignedIn {};
struct SignedOut {};  // the members area refused the renewal just now
using AccessOutcome = std::variant<AccessToken, NotSignedIn, SignedOut, Failure>;

// The access token in memory while it lasts, else a renewal with the stored
// refresh token. Holds the session lock from start to end.
AccessOutcome current_access_token(AuthState& auth);

// The account as the members area tells it; the notice stays null.
AccountStatus fetch_account_status(AuthState& auth);

// `fetch_account_status` with the notice taken out of its slot: shown once.
AccountStatus account_status(AuthState& auth);

// Ends the session here and, when it can, at the members area. Never fails.
AccountStatus sign_out(AuthState& auth);

// What the uninstaller asks for: end the session at the members area (given
// at most 10 seconds, waiting for the session lock included) and delete the
// stored token whatever happened. Answers false when the members-area
// exchange was abandoned still running; the caller must then end the process
// without tearing down what it uses.
bool sign_out_on_uninstall();

}  // namespace corvane
