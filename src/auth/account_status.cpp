/*
 * Builds the two fixed account states, signed out and offline, turns a status into the page's JSON
 * with absent texts written as null, and maps a refusal reason to a notice key.
 */
#include "auth/account_status.h"

#include "common/error_key.h"

namespace corvane {
namespace {

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

AccountStatus signed_out_status() {
  return AccountStatus{};
}

AccountStatus offline_status() {
  AccountStatus status;
  status.signed_in = true;
  status.offline = true;
  return status;
}

Json account_status_json(const AccountStatus& status) {
  // Starts as an object so that an account with no games gives {} rather than null.
  Json games = Json::object();
  for (const auto& [id, access] : status.games) {
    games[id] = Json{{"editions", access.editions}, {"tester", access.tester}};
  }
  return Json{{"signedIn", status.signed_in},
              {"edition", optional_text(status.edition)},
              {"membership", optional_text(status.membership)},
              {"username", optional_text(status.username)},
              {"offline", status.offline},
              {"games", std::move(games)},
              {"notice", optional_text(status.notice)}};
}

std::optional<std::string_view> notice_for_reason(const std::optional<std::string>& reason) {
  // An absent reason equals no text, so it falls through to none, as an unknown reason does.
  if (reason == "other_pc") return keys::signin_other_pc;
  if (reason == "session_limit") return keys::signin_session_limit;
  return std::nullopt;
}

}  // namespace corvane
