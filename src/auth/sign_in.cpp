/*
 * Runs one sign-in, blocking its caller: fresh verifier and state, a listener on a loopback port,
 * the browser opened on the authorization address, then the wait for the callback. A code that
 * comes back is traded for tokens, which are stored under the session lock before the account
 * status is fetched. The verifier stays in memory until that trade, and only its hash goes into
 * the address. Both requests must name the same redirect address, so it is built once, from the
 * port really bound.
 */
#include "auth/sign_in.h"

#include <exception>
#include <future>

#include "auth/callback.h"
#include "auth/members_area.h"
#include "auth/session.h"
#include "auth/session_lock.h"
#include "common/build_settings.h"
#include "common/error_key.h"
#include "crypto/base64.h"
#include "crypto/hash.h"
#include "crypto/random.h"
#include "desktop/opener.h"
#include "log/log.h"

namespace corvane {
namespace {

constexpr std::string_view kDoneText =
    "Signed in. You can close this tab and go back to the launcher.";
constexpr std::string_view kCancelledText = "Sign-in was cancelled. You can close this tab.";

// Everything but the unreserved characters is percent-encoded.
std::string query_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // A plain char may be signed, and a byte from 0x80 up would then give a negative index into
    // kHex.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      // High half first: ":" is 0x3A and becomes "%3A".
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

// The count is of random bytes, not characters: base64url carries six bits in each character, so
// 32 bytes need at least 43.
std::expected<std::string, std::string> random_text(std::size_t bytes) {
  auto random = crypto::random_bytes(bytes);
  if (!random) return std::unexpected(random.error());
  return crypto::base64url_encode(*random);
}

// Runs the wait on a worker of its own; a worker that fails is a failed sign-in.
std::expected<std::optional<std::string>, std::string> wait_for_browser(
    platform::LoopbackListener listener, const std::string& state, const CallbackPages& pages,
    const std::atomic<bool>& cancel) {
  try {
    // Capturing by reference holds because `get` below does not return before the worker is done
    // with these variables.
    auto waiting = std::async(std::launch::async, [&] {
      return await_callback(std::move(listener), state, pages, cancel);
    });
    // Rethrows here what the worker threw, so one catch covers both a thread that could not start
    // and a wait that failed.
    return waiting.get();
  } catch (const std::exception& e) {
    return std::unexpected(error_with_detail(keys::signin_failed, e.what()));
  }
}

std::expected<AccountStatus, std::string> exchange(AuthState& auth, const std::string& code,
                                                   const std::string& verifier,
                                                   const std::string& redirect_uri) {
  auto outcome = request_tokens(authorization_code_grant(code, verifier, redirect_uri));
  if (std::holds_alternative<Refusal>(outcome)) {
    return std::unexpected(std::string(keys::signin_expired));
  }
  if (auto* failure = std::get_if<Failure>(&outcome)) {
    return std::unexpected(error_with_detail(keys::signin_offline, failure->text));
  }
  {
    // Not while another launcher process renews: its successor would replace
    // the session just made.
    auto hold = hold_session(auth);
    if (!hold) return std::unexpected(error_with_detail(keys::signin_failed, hold.error()));
    if (!store_tokens(auth.session, std::get<TokenResponse>(outcome))) {
      return std::unexpected(std::string(keys::signin_credential_manager));
    }
  }
  log::info(log::target::auth, "signed in");
  // The block above has ended, so the session mutex is free again. It is not recursive: a call
  // made under it that takes it too, as `current_access_token` does, would deadlock.
  return fetch_account_status(auth);
}

}  // namespace

// `base` goes in as it is and must not end in a slash. The other values are encoded, so the "://"
// of the redirect address arrives as "%3A%2F%2F".
std::string authorization_url(const std::string& base, const std::string& challenge,
                              const std::string& state, const std::string& redirect_uri) {
  return base + "/launcher/authorize?client_id=ag-launcher&response_type=code&code_challenge=" +
         query_encode(challenge) + "&code_challenge_method=S256&state=" + query_encode(state) +
         "&redirect_uri=" + query_encode(redirect_uri) + "&device=" + query_encode("Windows PC");
}

std::expected<AccountStatus, std::string> sign_in(AuthState& auth, Shell& shell,
                                                  const SignInPages& pages) {
  // Named so that it lasts until `sign_in` returns; an unnamed temporary would end on this line.
  const SignInRun running(auth);
  (void)auth.take_notice();

  auto verifier = random_text(32);
  auto state = random_text(16);
  if (!verifier || !state) {
    return std::unexpected(
        error_with_detail(keys::signin_failed, !verifier ? verifier.error() : state.error()));
  }
  // The hash is taken over the base64url text, not the 32 raw bytes, because that text is what the
  // token request sends as the verifier.
  const auto digest = crypto::sha256(*verifier);
  const std::string challenge = crypto::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));

  // Bound before the browser opens: the port is part of the redirect address, and the callback
  // must find someone listening.
  auto listener = bind_loopback();
  if (!listener) return std::unexpected(error_with_detail(keys::signin_port, listener.error()));
  const std::string redirect_uri =
      "http://127.0.0.1:" + std::to_string(listener->port()) + "/callback";

  auto base = members_base();
  if (!base) return std::unexpected(error_with_detail(keys::signin_failed, base.error()));
  if (auto opened = open_url_for_player(authorization_url(*base, challenge, *state, redirect_uri));
      !opened) {
    return std::unexpected(error_with_detail(keys::signin_browser, opened.error()));
  }
  log::info(log::target::auth, "sign-in started");

  const CallbackPages texts{page_text(pages.done, kDoneText),
                            page_text(pages.cancelled, kCancelledText)};
  auto waited = wait_for_browser(std::move(*listener), *state, texts, auth.cancel);
  if (!waited) return std::unexpected(waited.error());
  shell.focus_main_window();
  // Two layers: the outer result says whether the wait worked, the inner optional holds the code.
  // No code is not an error, and the caller gets the current status.
  if (!*waited) {
    log::info(log::target::auth, "sign-in cancelled or timed out");
    return fetch_account_status(auth);
  }
  return exchange(auth, **waited, *verifier, redirect_uri);
}

}  // namespace corvane
