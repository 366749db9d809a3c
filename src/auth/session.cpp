#include "auth/session.h"

#include <charconv>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "auth/session_lock.h"
#include "common/error_key.h"
#include "log/log.h"
#include "platform/environment.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An access token is not used in its last minute, so that it does not run out
// on its way to the members area.
constexpr auto kExpiryMargin = 60s;
// Far beyond any real access token's life; a larger "expires_in" would
// overflow the clock's arithmetic.
constexpr std::uint64_t kLongestLifetimeSeconds = 365ull * 24 * 60 * 60;
constexpr auto kUninstallWait = 10s;

// How long the uninstaller's sign-out waits for the members area. Development
// builds take CORVANE_UNINSTALL_WAIT_MS (a shorter wait only), so that a test
// of the give-up need not wait out the whole budget.
std::chrono::milliseconds uninstall_wait() {
#ifdef CORVANE_DEV
  if (auto text = platform::environment_variable("CORVANE_UNINSTALL_WAIT_MS")) {
    std::uint32_t ms = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), ms);
    if (error == std::errc{} && end == text->data() + text->size() &&
        0ms < std::chrono::milliseconds(ms) && std::chrono::milliseconds(ms) < kUninstallWait) {
      return std::chrono::milliseconds(ms);
    }
  }
#endif
  return kUninstallWait;
}

std::string why(const std::optional<std::string>& reason) {
  return reason ? *reason : "no reason given";
}

void forget_access_token(AuthState& auth) {
  std::lock_guard hold(auth.session_lock);
  auth.session = Session{};
}

// Deletes the stored refresh token only while it is still `refused`: a token
// stored since (a sign-in, or a renewal by a launcher that does not take the
// session lock) is a live session that the refusal says nothing about. Called
// holding the cross-process session lock, so that nothing is stored between
// the look and the delete.
void delete_if_still(const std::string& refused) {
  auto stored = platform::read_credential(refresh_token_credential());
  if (!stored || *stored != refused) return;
  (void)platform::delete_credential(refresh_token_credential());
}

// Called holding both session locks, so no other launcher process spends the
// same refresh token meanwhile. The successor is stored before anything else is
// done with the answer: the members area has already retired the old token.
AccessOutcome renew(AuthState& auth, const std::string& refresh_token) {
  auto outcome = request_tokens(refresh_token_grant(refresh_token));
  if (auto* tokens = std::get_if<TokenResponse>(&outcome)) {
    auto stored = store_tokens(auth.session, *tokens);
    if (!stored) return Failure{stored.error()};
    return AccessToken{std::move(*stored), tokens->refresh_token};
  }
  if (auto* refused = std::get_if<Refusal>(&outcome)) {
    delete_if_still(refresh_token);
    auth.session = Session{};
    log::info(log::target::auth,
              "sign-in expired or was revoked (" + why(refused->reason) + "); signed out");
    auth.put_notice(notice_for_reason(refused->reason));
    return SignedOut{};
  }
  return std::get<Failure>(std::move(outcome));
}

// The members area refused the access token: as with a refused renewal, the
// stored refresh token goes only while it is still the one that came with it,
// looked at and deleted under the session lock. Another launcher process may
// have signed in or renewed since, and that session is not what was refused.
AccountStatus signed_out_by_members_area(AuthState& auth, const AccessToken& refused,
                                         const Refusal& refusal) {
  auto hold = hold_session(auth);
  if (!hold) {
    // Nothing is deleted without the lock: the session stays until a renewal
    // can ask the members area again.
    log::warn(log::target::auth,
              "the members area refused the session, which stays stored: " + hold.error());
    return offline_status();
  }
  delete_if_still(refused.refresh_token);
  if (auth.session.access_token == refused.token) auth.session = Session{};
  log::info(log::target::auth, "signed out by the members area (" + why(refusal.reason) + ")");
  auth.put_notice(notice_for_reason(refusal.reason));
  return signed_out_status();
}

// Ends the stored session at the members area and deletes it, under the
// session lock as a renewal is: a launcher renewing meanwhile is waited for,
// and the successor it stored is what is ended, rather than a token the
// members area has already retired. Without a lock (the local data folder
// cannot be had) it goes ahead all the same: the uninstaller asked for it.
void end_stored_session() {
  const auto held = lock_other_processes();  // to the end
  auto stored = platform::read_credential(refresh_token_credential());
  if (!stored || !*stored) return;
  auto outcome = request_tokens(refresh_token_grant(**stored));
  if (auto* tokens = std::get_if<TokenResponse>(&outcome)) {
    request_sign_out(tokens->access_token);
  }
  delete_if_still(**stored);
}

}  // namespace

platform::CredentialName refresh_token_credential() {
  return {"members-area.Corvane", "members-area"};
}

std::expected<std::string, std::string> store_tokens(Session& session,
                                                     const TokenResponse& tokens) {
  auto stored = platform::store_credential(refresh_token_credential(), tokens.refresh_token);
  if (!stored) {
    return std::unexpected(
        error_with_detail(keys::signin_credential_manager, stored.error().text()));
  }
  const auto now = Clock::now();
  const auto lifetime = std::chrono::seconds(std::min(tokens.expires_in, kLongestLifetimeSeconds));
  session.access_token = tokens.access_token;
  session.refresh_token = tokens.refresh_token;
  session.until = lifetime < kExpiryMargin ? now : now + (lifetime - kExpiryMargin);
  return tokens.access_token;
}

AccessOutcome current_access_token(AuthState& auth) {
  std::lock_guard hold(auth.session_lock);
  if (auth.session.access_token && auth.session.until > Clock::now()) {
    return AccessToken{*auth.session.access_token, auth.session.refresh_token};
  }
  // Read only once no other process renews: what it stores is what we spend.
  auto processes = lock_other_processes();
  if (!processes) return Failure{processes.error()};
  auto refresh_token = platform::read_credential(refresh_token_credential());
  if (!refresh_token || !*refresh_token) return NotSignedIn{};
  return renew(auth, **refresh_token);
}

AccountStatus fetch_account_status(AuthState& auth) {
  auto access = current_access_token(auth);
  if (std::holds_alternative<NotSignedIn>(access) || std::holds_alternative<SignedOut>(access)) {
    return signed_out_status();
  }
  if (auto* failure = std::get_if<Failure>(&access)) {
    log::warn(log::target::auth, "members area unreachable: " + failure->text);
    return offline_status();
  }
  const auto& token = std::get<AccessToken>(access);
  auto me = request_me(token.token);
  if (auto* status = std::get_if<AccountStatus>(&me)) return std::move(*status);
  if (auto* refused = std::get_if<Refusal>(&me))
    return signed_out_by_members_area(auth, token, *refused);
  return offline_status();
}

AccountStatus account_status(AuthState& auth) {
  auto status = fetch_account_status(auth);
  status.notice = auth.take_notice();
  return status;
}

AccountStatus sign_out(AuthState& auth) {
  auto access = current_access_token(auth);
  if (auto* token = std::get_if<AccessToken>(&access)) request_sign_out(token->token);
  (void)platform::delete_credential(refresh_token_credential());
  forget_access_token(auth);
  log::info(log::target::auth, "signed out");
  return signed_out_status();
}

bool sign_out_on_uninstall() {
  auto stored = platform::read_credential(refresh_token_credential());
  if (!stored || !*stored) return true;

  // The exchange runs apart so that a members area that does not answer, or
  // a launcher renewing that long, cannot hold up the uninstaller; it owns
  // everything it touches.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread exchange([done] {
    end_stored_session();
    done->set_value();
  });
  if (finished.wait_for(uninstall_wait()) == std::future_status::ready) {
    // Only its ending is left, and what the thread frees as it ends
    // (OpenSSL's per-thread state) must be gone before the process is.
    exchange.join();
    return true;
  }
  exchange.detach();
  // Given up on: the token goes all the same.
  (void)platform::delete_credential(refresh_token_credential());
  return false;
}

}  // namespace corvane
