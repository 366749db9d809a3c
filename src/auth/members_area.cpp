/*
 * Sends the token, account and sign-out requests to the members area and turns the first two
 * answers into a value the caller can branch on: a record, a refusal or a failure text. Both pass
 * through one judge, which looks at the status first and hands only a successful body to its
 * reader. Those readers reject the whole record when a field they read has the wrong type, while a
 * refusal merely loses its reason. No state is kept here between calls.
 */
#include "auth/members_area.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "common/build_settings.h"
#include "common/pc_id.h"
#include "common/strict_json.h"
#include "common/text.h"
#include "net/http.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 20s;
constexpr std::size_t kMaxTextCharacters = 40;
// Far more than any account answer; keeps a misbehaving server from filling memory.
constexpr std::uint64_t kMaxAnswerBytes = 1024 * 1024;

// The JSON reader quotes the bytes it stopped at, which may be part of a
// token; its position says enough.
std::string reader_text(std::string text) {
  // For example, "syntax error at column 9; last read: 'abc'" becomes "syntax error at column 9";
  // a text without the marker stays whole.
  if (const auto at = text.find("; last read"); at != std::string::npos) text.resize(at);
  return text;
}

// Absent and null both give none and leave readable alone; any other value that is not text clears
// it. The flag is never set back to true here, so one check after several calls covers them all.
std::optional<std::string> optional_text(const nlohmann::json& object, const char* key,
                                         bool& readable) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    readable = false;
    return std::nullopt;
  }
  return it->get<std::string>();
}

// A longer text is cut rather than refused: one of 45 characters keeps its first 40.
std::optional<std::string> first_characters_of(std::optional<std::string> text) {
  if (text) text = std::string(first_characters(*text, kMaxTextCharacters));
  return text;
}

// A missing member keeps its default: no editions, not a tester. Null does not count as missing
// here, unlike in optional_text: "tester": null makes the entry unreadable, and read_me then
// rejects the whole account.
std::optional<GameAccess> read_game_access(const nlohmann::ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  GameAccess access;
  if (const auto editions = value.find("editions"); editions != value.end()) {
    if (!editions->is_array()) return std::nullopt;
    for (const auto& edition : *editions) {
      if (!edition.is_string()) return std::nullopt;
      access.editions.push_back(edition.get<std::string>());
    }
  }
  if (const auto tester = value.find("tester"); tester != value.end()) {
    if (!tester->is_boolean()) return std::nullopt;
    access.tester = tester->get<bool>();
  }
  return access;
}

// Used for the token request; the account and sign-out requests set the size limit themselves and
// do not add the PC identifier.
net::Request with_members_headers(net::Request request) {
  if (const auto& id = pc_id()) request.headers.push_back({"X-AG-PC", *id});
  request.max_bytes = kMaxAnswerBytes;
  return request;
}

std::string answered(const net::Status& status) {
  return "members area answered " + status.text();
}

// The status decides before the body does: a refusal whose body is too large
// or cut short is still a refusal (with no reason to read), and any other
// status keeps its own text. Only a transfer that failed before its status,
// or a success whose body failed, is judged by the client's text.
template <typename Outcome>
Outcome judged(const net::Result& answer, int refusal_code,
               Outcome (*on_success)(const std::string&)) {
  const std::optional<net::Status> status =
      answer ? std::optional(answer->status) : answer.error().status;
  // Must come before the general test for a status without success, which would turn the refusal
  // into a Failure. With a refusal_code of 400, a 400 gives a Refusal and a 401 a Failure.
  if (status && status->code == refusal_code) {
    return answer ? read_refusal(answer->body) : Refusal{};
  }
  if (status && !status->success()) return Failure{answered(*status)};
  if (!answer) return Failure{answer.error().text};
  return on_success(answer->body);
}

TokenOutcome tokens_from(const std::string& body) {
  std::string problem;
  auto tokens = read_token_response(body, problem);
  if (!tokens) return Failure{problem};
  return *tokens;
}

MeOutcome account_from(const std::string& body) {
  // read_me says only that it failed, so one fixed text stands for every cause and nothing from
  // the body gets into it.
  auto status = read_me(body);
  if (!status) return Failure{"the account answer is not readable"};
  return *status;
}

}  // namespace

// Writes problem on every path that returns none and leaves it alone on success; tokens_from
// relies on this for its Failure text.
std::optional<TokenResponse> read_token_response(const std::string& body, std::string& problem) {
  auto parsed = parse_json_strict(body);
  if (!parsed) {
    problem = reader_text(parsed.error());
    return std::nullopt;
  }
  const auto& value = *parsed;
  if (!value.is_object()) {
    problem = "the token answer is not a JSON object";
    return std::nullopt;
  }
  TokenResponse tokens;
  // Both tokens are required. Each is written straight into its field, and a later failure drops
  // the partly filled record.
  for (auto [key, out] : {std::pair{"access_token", &tokens.access_token},
                          std::pair{"refresh_token", &tokens.refresh_token}}) {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) {
      problem = std::string("the token answer has no text \"") + key + "\"";
      return std::nullopt;
    }
    *out = it->get<std::string>();
  }
  // The access token goes into a header line of every later request.
  if (tokens.access_token.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    problem = "the token answer's access token holds a line break";
    return std::nullopt;
  }
  const auto expires = value.find("expires_in");
  // The JSON library keeps a non-negative whole number as unsigned, so 3600 passes, while -1,
  // 3600.0 and "3600" are refused.
  if (expires == value.end() || !expires->is_number_unsigned()) {
    problem = "the token answer has no unsigned integer \"expires_in\"";
    return std::nullopt;
  }
  tokens.expires_in = expires->get<std::uint64_t>();
  return tokens;
}

Refusal read_refusal(const std::string& body) {
  auto parsed = parse_json_strict(body);
  if (!parsed || !parsed->is_object()) return {};
  const auto reason = parsed->find("reason");
  if (reason == parsed->end() || !reason->is_string()) return {};
  return Refusal{reason->get<std::string>()};
}

std::optional<AccountStatus> read_me(const std::string& body) {
  // The ordered reader keeps the games as they were sent; the library's plain object would sort
  // them by id.
  auto parsed = parse_ordered_json_strict(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& value = *parsed;
  AccountStatus status;
  status.signed_in = true;
  bool readable = true;
  status.edition = optional_text(value, "edition", readable);
  status.membership = first_characters_of(optional_text(value, "membership", readable));
  status.username = first_characters_of(optional_text(value, "username", readable));
  if (!readable) return std::nullopt;
  // Absent and null both mean no games. One unreadable entry rejects the account, so a game is not
  // dropped silently.
  if (const auto games = value.find("games"); games != value.end() && !games->is_null()) {
    if (!games->is_object()) return std::nullopt;
    for (const auto& [id, entry] : games->items()) {
      auto access = read_game_access(entry);
      if (!access) return std::nullopt;
      status.games.emplace_back(id, std::move(*access));
    }
  }
  return status;
}

Json authorization_code_grant(const std::string& code, const std::string& verifier,
                              const std::string& redirect_uri) {
  return Json{{"grant_type", "authorization_code"},
              {"code", code},
              {"code_verifier", verifier},
              {"redirect_uri", redirect_uri}};
}

Json refresh_token_grant(const std::string& refresh_token) {
  return Json{{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}};
}

TokenOutcome request_tokens(const Json& body) {
  auto base = members_base();
  if (!base) return Failure{base.error()};
  const auto answer = net::send(
      with_members_headers(net::post_json(*base + "/api/launcher/token", body.dump(), kTimeout)));
  return judged<TokenOutcome>(answer, 400, tokens_from);
}

MeOutcome request_me(const std::string& access_token) {
  auto base = members_base();
  if (!base) return Failure{base.error()};
  auto request = net::get(*base + "/api/launcher/me", kTimeout);
  request.bearer = access_token;
  request.max_bytes = kMaxAnswerBytes;
  return judged<MeOutcome>(net::send(request), 401, account_from);
}

void request_sign_out(const std::string& access_token) {
  auto base = members_base();
  // Without a base address nothing is sent and the caller is not told, just as the result of the
  // send is ignored.
  if (!base) return;
  auto request = net::post_json(*base + "/api/launcher/signout", "{}", kTimeout);
  request.bearer = access_token;
  request.max_bytes = kMaxAnswerBytes;
  (void)net::send(request);
}

}  // namespace corvane
