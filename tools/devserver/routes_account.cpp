/*
 * Plays the account side of a sign-in: a browser request is checked and answered with a decision
 * page or an immediate redirect, the redirect carries a code to the launcher's loopback callback,
 * and the launcher trades that code for tokens. The access token then opens the profile and
 * sign-out routes, and the refresh token buys a new set. Codes, tokens and switches live in
 * Accounts, shared by reference with the handlers, so it has to outlive the server. The authorize,
 * token, profile and sign-out routes first look for a test's fixed answer, and go on with their
 * own work when there is none.
 */
#include <httplib.h>

#include <thread>

#include "accounts.h"
#include "answer.h"
#include "routes.h"

namespace devserver {
namespace {

void answer_json(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& reason) {
  answer_json(response, status, {{"reason", reason}});
}

// A test's fixed answer for the path, after its hang, spoiled as the path's
// misbehaviour rule says. True when it answered.
bool fixed_answer(Accounts& accounts, State& state, const httplib::Request& request,
                  httplib::Response& response) {
  // A copy of its own, so `found` stays valid through the sleep below even if a test posts new
  // switches meanwhile.
  const auto switches = accounts.switches();
  const auto found = switches.answers.find(request.path);
  if (found == switches.answers.end()) return false;
  const FixedAnswer& fixed = found->second;
  if (fixed.hang_seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(fixed.hang_seconds));
  // Status 0 stands for a delay without an answer: with hang_seconds 5 the request waits five
  // seconds and then gets the handler's normal reply.
  if (fixed.status == 0) return false;
  // `body` wins over `reason` when both are set; with neither, the status goes out with a line of
  // plain text naming it.
  if (fixed.body) {
    answer_fixed(state, request, response, fixed.status, *fixed.body, "text/plain");
  } else if (fixed.reason) {
    answer_fixed(state, request, response, fixed.status,
                 nlohmann::json{{"reason", *fixed.reason}}.dump(), "application/json");
  } else {
    answer_fixed(state, request, response, fixed.status,
                 std::to_string(fixed.status) + " from the development server\n", "text/plain");
  }
  return true;
}

// How long the path's answer is held once it is made: a launcher waiting for
// it can be stopped after the members area has acted on the request.
std::uint64_t hold_seconds(const Accounts& accounts, const httplib::Request& request) {
  const auto switches = accounts.switches();
  const auto found = switches.answers.find(request.path);
  return found == switches.answers.end() ? 0 : found->second.hold_seconds;
}

std::string bearer(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  // The scheme is matched with its capital and one space: "Bearer abc" gives "abc", while "bearer
  // abc" or a missing header gives an empty token, which the callers hand to Accounts like any
  // other.
  return header.starts_with("Bearer ") ? header.substr(7) : std::string();
}

std::string form_encode(const std::string& text) {
  return httplib::detail::encode_query_param(text);
}

// Where the browser goes back to: the loopback callback with a code or "error".
std::string back_to_launcher(Accounts& accounts, const httplib::Request& request, bool connect) {
  const std::string redirect_uri = request.get_param_value("redirect_uri");
  const std::string state = form_encode(request.get_param_value("state"));
  // "?" can follow the address directly because the handlers that call this run authorize_problem
  // first, which accepts no address with a query. The launcher's state is encoded again, so "a&b"
  // comes back as "a%26b" and cannot split into two parameters. Cancelling returns here, before a
  // code is issued.
  if (!connect) return redirect_uri + "?state=" + state + "&error=access_denied";
  // The challenge and the address are given along with the new code; token() later presents the
  // verifier and the address for the same code.
  const auto code = accounts.issue_code(request.get_param_value("code_challenge"), redirect_uri);
  return redirect_uri + "?state=" + state + "&code=" + code;
}

// Read as an address, not matched as text: "http://127.0.0.1:1@evil.example/callback"
// starts and ends like the callback but sends the code elsewhere. Host exactly
// 127.0.0.1, a port of 1 to 65535 in digits, the path exactly "/callback", no
// user information, query or fragment. The real members area must hold the
// same line.
bool is_loopback_callback(std::string_view uri) {
  constexpr std::string_view prefix = "http://127.0.0.1:";
  constexpr std::string_view path = "/callback";
  if (!uri.starts_with(prefix) || !uri.ends_with(path)) return false;
  const std::string_view port = uri.substr(prefix.size(), uri.size() - prefix.size() - path.size());
  // Five digits at most keep stoul below from overflowing; "99999" gets that far and fails the
  // limit. Refusing a leading zero rules out port 0 and spellings such as "080".
  if (port.empty() || port.size() > 5 || port.front() == '0') return false;
  if (port.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return std::stoul(std::string(port)) <= 65535;
}

// What the launcher must send for the members area to accept the request.
std::string authorize_problem(const httplib::Request& request) {
  // Presence is all that is tested here, so an empty "device" or "state" passes. The first problem
  // found is the one reported, and an empty string means the request is acceptable.
  for (const char* key : {"client_id", "response_type", "code_challenge", "code_challenge_method",
                          "state", "redirect_uri", "device"}) {
    if (!request.has_param(key)) return std::string("missing ") + key;
  }
  if (request.get_param_value("client_id") != "ag-launcher") return "unknown client_id";
  if (request.get_param_value("response_type") != "code") return "response_type must be code";
  if (request.get_param_value("code_challenge_method") != "S256") return "only S256";
  // An S256 challenge is a 32-byte SHA-256 hash in base64url without padding: 256 bits at 6 a
  // character need 43 characters.
  if (request.get_param_value("code_challenge").size() != 43) return "malformed code_challenge";
  if (!is_loopback_callback(request.get_param_value("redirect_uri"))) {
    return "redirect_uri must be http://127.0.0.1:{port}/callback";
  }
  return {};
}

std::string html_escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Going character by character over the input means the "&" of an entity just written is not
    // escaped a second time.
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// Both links repeat the whole query, because the connect and cancel handlers check the request
// anew and nothing about it is kept here between the two steps. The values are percent-encoded, so
// a quote in one cannot end the href; the device name is shown as text and needs html_escape
// instead.
std::string decision_page(const httplib::Request& request) {
  std::string query;
  for (const auto& [key, value] : request.params) {
    query += (query.empty() ? "" : "&") + form_encode(key) + "=" + form_encode(value);
  }
  return "<!doctype html><meta charset=utf-8><title>Connect the launcher</title>"
         "<p>Connect the launcher on \"" +
         html_escape(request.get_param_value("device")) +
         "\" to your account?</p><p><a id=connect href=\"/launcher/authorize/connect?" + query +
         "\">Connect</a> <a id=cancel href=\"/launcher/authorize/cancel?" + query +
         "\">Cancel</a></p>";
}

void token(Accounts& accounts, const httplib::Request& request, httplib::Response& response) {
  // Without exceptions, malformed JSON becomes a discarded value, which is not an object and so
  // ends in the 400 below.
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("grant_type") || !body["grant_type"].is_string()) {
    refuse(response, 400, "invalid_request");
    return;
  }
  // A field that is missing or not a string becomes an empty string, leaving Accounts to turn the
  // grant down.
  const auto text = [&body](const char* key) {
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                       : std::string();
  };
  std::optional<IssuedTokens> tokens;
  const auto grant = body["grant_type"].get<std::string>();
  if (grant == "authorization_code") {
    tokens = accounts.redeem_code(text("code"), text("code_verifier"), text("redirect_uri"));
  } else if (grant == "refresh_token") {
    tokens = accounts.rotate(text("refresh_token"));
  } else {
    refuse(response, 400, "unsupported_grant_type");
    return;
  }
  // A failed code exchange and a failed refresh get the same answer, so the launcher cannot tell
  // from it which check failed.
  if (!tokens) {
    refuse(response, 400, "invalid_grant");
    return;
  }
  answer_json(response, 200,
              {{"access_token", tokens->access_token},
               {"refresh_token", tokens->refresh_token},
               {"expires_in", tokens->expires_in},
               {"token_type", "Bearer"}});
}

}  // namespace

void add_account_routes(httplib::Server& server, State& state, Accounts& accounts) {
  server.Post("/__dev/account", [&accounts](const httplib::Request& request,
                                            httplib::Response& response) {
    std::string problem;
    auto switches = parse_switches(nlohmann::json::parse(request.body, nullptr, false), problem);
    if (!switches) {
      answer_status(response, 400, problem + "\n");
      return;
    }
    accounts.set_switches(std::move(*switches));
    response.set_content("{}", "application/json");
  });

  server.Get("/launcher/authorize", [&accounts, &state](const httplib::Request& request,
                                                        httplib::Response& response) {
    if (fixed_answer(accounts, state, request, response)) return;
    if (const auto problem = authorize_problem(request); !problem.empty()) {
      answer_status(response, 400, problem + "\n");
      return;
    }
    const auto switches = accounts.switches();
    if (switches.approve_at_once || switches.cancel_at_once) {
      // Cancelling wins when both switches are on.
      response.set_redirect(back_to_launcher(accounts, request, !switches.cancel_at_once));
      return;
    }
    response.set_content(decision_page(request), "text/html; charset=utf-8");
  });
  // `connect` is captured by value, since the handlers run long after this loop has ended.
  for (const bool connect : {true, false}) {
    server.Get(connect ? "/launcher/authorize/connect" : "/launcher/authorize/cancel",
               [&accounts, connect](const httplib::Request& request, httplib::Response& response) {
                 if (const auto problem = authorize_problem(request); !problem.empty()) {
                   answer_status(response, 400, problem + "\n");
                   return;
                 }
                 response.set_redirect(back_to_launcher(accounts, request, connect));
               });
  }

  server.Post("/api/launcher/token",
              [&accounts, &state](const httplib::Request& request, httplib::Response& response) {
                // Without a hold the request is logged first, so a test can see it while a fixed
                // answer hangs. With a hold, the log entry waits until the tokens exist.
                const auto hold = hold_seconds(accounts, request);
                if (hold == 0) state.log_post(request);
                if (fixed_answer(accounts, state, request, response)) return;
                token(accounts, request, response);
                if (hold == 0) return;
                // Logged once the answer is made, so that a test that sees the
                // request knows the tokens have turned over.
                state.log_post(request);
                // The response leaves once the handler returns, so sleeping here delays the answer
                // although the grant has already been processed.
                std::this_thread::sleep_for(std::chrono::seconds(hold));
              });

  server.Get("/api/launcher/me", [&accounts, &state](const httplib::Request& request,
                                                     httplib::Response& response) {
    // Comes before the token check, so a test can force a status whatever token was sent.
    if (fixed_answer(accounts, state, request, response)) return;
    if (!accounts.valid_access(bearer(request))) {
      refuse(response, 401, "invalid_token");
      return;
    }
    answer(state, request, response, accounts.switches().profile.dump(), "application/json");
  });

  server.Post("/api/launcher/signout",
              [&accounts, &state](const httplib::Request& request, httplib::Response& response) {
                state.log_post(request);
                if (fixed_answer(accounts, state, request, response)) return;
                // The access token itself names the session to end; a token that ends none gets a
                // 401.
                if (!accounts.end_session(bearer(request))) {
                  refuse(response, 401, "invalid_token");
                  return;
                }
                response.set_content("{}", "application/json");
              });
}

}  // namespace devserver
