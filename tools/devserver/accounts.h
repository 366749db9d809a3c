// The members area's account side as the development server plays it:
// authorization codes bound to a PKCE challenge, sessions with rotating
// refresh tokens and short-lived access tokens, and the switches tests set
// through "/__dev/account".
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devserver {

// A fixed answer for one account path, instead of what the path would say.
struct FixedAnswer {
  int status = 0;                     // 0: answer as usual (after the hang)
  std::optional<std::string> reason;  // body {"reason": ...}
  std::optional<std::string> body;    // this body as it is (text/plain)
  std::uint64_t hang_seconds = 0;     // wait this long before answering
  std::uint64_t hold_seconds = 0;     // answer as usual, but hold the made answer this long
};

// What a refresh token that has been renewed once is still good for.
enum class Rotation {
  // Once more within a grace minute, answered with the same successor while
  // that is unspent: a launcher that died before storing the successor can
  // still come back. What the members area must do.
  grace,
  // Never again.
  strict,
};

struct AccountSwitches {
  bool approve_at_once = false;  // "/launcher/authorize" sends the browser back at once
  bool cancel_at_once = false;   // ... with "error" instead of a code
  std::uint64_t expires_in = 3600;
  Rotation rotation = Rotation::grace;
  nlohmann::json profile;                      // the body of "/api/launcher/me"
  std::map<std::string, FixedAnswer> answers;  // by path
};

// The account "/api/launcher/me" describes unless a test gives another.
nlohmann::json default_profile();

// The switches a control request describes, or the text of why it is refused.
std::optional<AccountSwitches> parse_switches(const nlohmann::json& body, std::string& problem);

struct IssuedTokens {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_in = 0;
};

class Accounts {
 public:
  Accounts();

  void set_switches(AccountSwitches switches);
  AccountSwitches switches() const;

  // A one-time code for the challenge and the redirect address it was asked for.
  std::string issue_code(const std::string& challenge, const std::string& redirect_uri);
  // The code's session, if the verifier matches its challenge and the address
  // is the same; a code is spent by the first attempt, right or wrong.
  std::optional<IssuedTokens> redeem_code(const std::string& code, const std::string& verifier,
                                          const std::string& redirect_uri);
  // New tokens for the refresh token's session; the old refresh token stops
  // working, but for the grace the rotation switch allows.
  std::optional<IssuedTokens> rotate(const std::string& refresh_token);
  // True while the access token is known and not expired.
  bool valid_access(const std::string& access_token) const;
  // Ends the access token's session with every token of it.
  bool end_session(const std::string& access_token);

 private:
  struct Code {
    std::string challenge;
    std::string redirect_uri;
  };
  struct Access {
    std::uint64_t session = 0;
    std::chrono::steady_clock::time_point until;
  };
  // A retired refresh token within its grace, and the answer it was renewed with.
  struct Renewed {
    std::uint64_t session = 0;
    IssuedTokens successor;
    std::chrono::steady_clock::time_point until;
  };
  IssuedTokens issue(std::uint64_t session);                 // mutex held
  std::optional<IssuedTokens> regrant(const std::string& refresh_token);  // mutex held

  mutable std::mutex mutex_;
  AccountSwitches switches_;
  std::map<std::string, Code> codes_;
  std::map<std::string, std::uint64_t> refresh_;
  std::map<std::string, Access> access_;
  std::map<std::string, Renewed> renewed_;  // by the retired refresh token
  std::uint64_t next_session_ = 1;
};

// base64url without padding of the SHA-256 of `text`: the S256 challenge.
std::string s256_challenge(const std::string& verifier);

}  // namespace devserver
