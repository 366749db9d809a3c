// The account side of the members area: the token, account and sign-out
// requests, and the records they answer. Tokens are never written into a
// failure text: those reach the log and the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "auth/account_status.h"
#include "common/events.h"

namespace corvane {

struct TokenResponse {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_in = 0;  // seconds
};

// A 400 or 401 of the account endpoints, with the members area's reason.
struct Refusal {
  std::optional<std::string> reason;
};

// No usable answer: the HTTP client's text, "members area answered {status}"
// or the JSON reader's text.
struct Failure {
  std::string text;
};

using TokenOutcome = std::variant<TokenResponse, Refusal, Failure>;

// POST "/api/launcher/token" with `body` (a grant), the PC identifier in
// X-AG-PC when there is one. 2xx: the tokens; 400: refused; else a failure.
TokenOutcome request_tokens(const Json& body);
Json authorization_code_grant(const std::string& code, const std::string& verifier,
                              const std::string& redirect_uri);
Json refresh_token_grant(const std::string& refresh_token);

// GET "/api/launcher/me". 2xx: the account (signed in, online); 401: refused;
// anything else: a failure.
using MeOutcome = std::variant<AccountStatus, Refusal, Failure>;
MeOutcome request_me(const std::string& access_token);

// POST "/api/launcher/signout" with "{}". Its outcome does not matter to anyone.
void request_sign_out(const std::string& access_token);

// Record readers, kept apart for their own tests.
std::optional<TokenResponse> read_token_response(const std::string& body, std::string& problem);
Refusal read_refusal(const std::string& body);  // an unreadable body gives no reason
std::optional<AccountStatus> read_me(const std::string& body);

}  // namespace corvane
