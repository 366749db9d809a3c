// The members area's download plan: which release a signed-in account may
// have, and the signed links to its manifest and packs. Asked for before
// every offer, install, update, repair and verify; refusals come back as
// error keys the page can explain.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/auth_state.h"

namespace corvane {

struct PlanLink {
  std::string url;  // appended to the members-area base address
  std::string sha256;
  std::string signature;
};

struct PlanRelease {
  std::string edition;
  std::string label;
  std::string status;  // "current" or "candidate"
  std::string release_version;
};

struct InstalledAnswer {
  std::string label;
  PlanLink manifest;
};

struct ReleaseNote {
  std::string version;
  std::string label;
  std::string text;
};

struct PlanAnswer {
  bool up_to_date = false;
  std::optional<PlanRelease> release;
  std::optional<PlanLink> manifest;
  std::optional<InstalledAnswer> installed;
  std::map<std::string, std::string> packs;  // pack name -> path on the members area
  std::vector<ReleaseNote> notes;
};

struct PlanQuestion {
  std::string game;
  std::string edition;
  std::optional<std::string> installed;  // the folder's label; none for a fresh install
  bool repair = false;    // the installed release's manifest is wanted
  bool download = false;  // a download follows
};

// The request body, members in their fixed order.
std::string plan_request_body(const PlanQuestion& question);

// A 2xx body; fails with the reader's text.
std::expected<PlanAnswer, std::string> read_plan_answer(std::string_view body);

// The error key of a refused plan, from its status and machine reason.
std::string plan_refusal_key(int status, std::string_view reason);

// Asks the members area with the session's access token; fails with an error key.
std::expected<PlanAnswer, std::string> request_plan(AuthState& auth, const PlanQuestion& question);

}  // namespace corvane
