// What the page is told about the account.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/events.h"

namespace corvane {

struct GameAccess {
  std::vector<std::string> editions;
  bool tester = false;
};

struct AccountStatus {
  bool signed_in = false;
  std::optional<std::string> edition;
  std::optional<std::string> membership;                  // at most 40 characters
  std::optional<std::string> username;                    // at most 40 characters
  bool offline = false;                                   // the members area gave no usable answer
  std::vector<std::pair<std::string, GameAccess>> games;  // in the order received
  std::optional<std::string> notice;                      // a notice key
};

AccountStatus signed_out_status();
// Signed in as far as the launcher knows, with nothing known about the account.
AccountStatus offline_status();

// {"signedIn", "edition", "membership", "username", "offline", "games", "notice"}.
Json account_status_json(const AccountStatus& status);

// The notice key the page explains a refusal reason with, if any.
std::optional<std::string_view> notice_for_reason(const std::optional<std::string>& reason);

}  // namespace corvane
