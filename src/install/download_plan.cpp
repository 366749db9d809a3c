/*
 * Asks the members area what to install for a game and turns the reply into a PlanAnswer or an
 * error text. `request_plan` gets an access token, posts the question as JSON, judges the status
 * and has a successful body parsed. Within the parser a member of the wrong shape throws
 * Unreadable, which `read_plan_answer` catches, so the reading helpers can return plain values.
 * Errors are keys, with a detail behind the offline key where the cause is known.
 */
#include "install/download_plan.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "auth/session.h"
#include "common/build_settings.h"
#include "common/error_key.h"
#include "common/strict_json.h"
#include "log/log.h"
#include "net/http.h"

namespace corvane {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds kTimeout{30};
// A plan names one release's packs and notes: far below this.
constexpr std::uint64_t kMaxAnswerBytes = 16 * 1024 * 1024;

// Carries the reason from any depth of the reading helpers to the one catch in `read_plan_answer`;
// they must not be called outside it.
struct Unreadable {
  std::string text;
};

// A member that must be there and be a string.
std::string required_string(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) throw Unreadable{std::string("missing member \"") + name + "\""};
  // A JSON null ends here too: it is present but not a string, unlike in `optional_string`, where
  // it counts as absent.
  if (!found->is_string()) throw Unreadable{std::string("\"") + name + "\" is not a string"};
  return found->get<std::string>();
}

// A member that may be absent or null: then its empty value.
std::string optional_string(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return {};
  // A wrong type still fails, so that a number, say, isn't quietly read as empty.
  if (!found->is_string()) throw Unreadable{std::string("\"") + name + "\" is not a string"};
  return found->get<std::string>();
}

// The pointer leads into `object` and is valid only while the parsed document lives. Null stands
// for an absent member and for a JSON null alike.
const json* optional_object(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return nullptr;
  if (!found->is_object()) throw Unreadable{std::string("\"") + name + "\" is not an object"};
  return &*found;
}

PlanLink read_link(const json& object) {
  // Braced initializers run from left to right, so a link that lacks several members is reported
  // by the first of them, the url.
  return {required_string(object, "url"), required_string(object, "sha256"),
          required_string(object, "signature")};
}

// Each top-level member may be missing, so "{}" is a readable plan with nothing set. One that is
// there has to be whole: a release without its label fails the entire plan instead of being
// dropped. Members not named here are ignored.
PlanAnswer read_answer(const json& root) {
  if (!root.is_object()) throw Unreadable{"the plan is not an object"};
  PlanAnswer answer;
  if (auto found = root.find("upToDate"); found != root.end() && !found->is_null()) {
    if (!found->is_boolean()) throw Unreadable{"\"upToDate\" is not a boolean"};
    answer.up_to_date = found->get<bool>();
  }
  if (const json* release = optional_object(root, "release")) {
    answer.release = PlanRelease{required_string(*release, "edition"),
                                 required_string(*release, "label"),
                                 required_string(*release, "status"),
                                 required_string(*release, "releaseVersion")};
  }
  if (const json* manifest = optional_object(root, "manifest")) answer.manifest = read_link(*manifest);
  if (const json* installed = optional_object(root, "installed")) {
    // Looked up by hand because this link is required: `optional_object` would let an absent or
    // null one pass.
    const auto link = installed->find("manifest");
    if (link == installed->end() || !link->is_object()) {
      throw Unreadable{"\"installed\" has no manifest link"};
    }
    answer.installed = InstalledAnswer{required_string(*installed, "label"), read_link(*link)};
  }
  if (const json* packs = optional_object(root, "packs")) {
    for (const auto& [name, path] : packs->items()) {
      if (!path.is_string()) throw Unreadable{"the path of pack " + name + " is not a string"};
      answer.packs.emplace(name, path.get<std::string>());
    }
  }
  if (auto notes = root.find("notes"); notes != root.end() && !notes->is_null()) {
    if (!notes->is_array()) throw Unreadable{"\"notes\" is not an array"};
    for (const json& note : *notes) {
      if (!note.is_object()) throw Unreadable{"a note is not an object"};
      // Notes are the lenient part: a note of "{}" becomes three empty strings, and the order of
      // the array is kept.
      answer.notes.push_back({optional_string(note, "version"), optional_string(note, "label"),
                              optional_string(note, "text")});
    }
  }
  return answer;
}

// The machine reason of a refusal; an unreadable or empty body has none.
std::string refusal_reason(std::string_view body) {
  auto parsed = parse_json_strict(body);
  if (!parsed || !parsed->is_object()) return {};
  const auto error = parsed->find("error");
  return error != parsed->end() && error->is_string() ? error->get<std::string>() : std::string();
}

std::expected<std::string, std::string> access_token(AuthState& auth) {
  // Each outcome but a token becomes an error. When signed out, a notice from the auth state comes
  // before the general sign-in key; a failure keeps its text behind the offline key; anything else
  // asks for a sign-in.
  const AccessOutcome outcome = current_access_token(auth);
  if (const auto* token = std::get_if<AccessToken>(&outcome)) return token->token;
  if (std::holds_alternative<SignedOut>(outcome)) {
    return std::unexpected(auth.take_notice().value_or(std::string(keys::install_sign_in)));
  }
  if (const auto* failure = std::get_if<Failure>(&outcome)) {
    return std::unexpected(error_with_detail(keys::install_offline, failure->text));
  }
  return std::unexpected(std::string(keys::install_sign_in));
}

std::string refused(const PlanQuestion& question, const net::Status& status,
                    std::string_view body) {
  const std::string reason = refusal_reason(body);
  // Logged before the mapping, since the key returned below may no longer tell the status or the
  // reason.
  log::info(log::target::install, "download plan for " + question.game + " refused: " +
                                      status.text() + " " + reason);
  // An empty key means the status has no message of its own: a 500 ends as the offline key with
  // the status text as its detail.
  if (std::string key = plan_refusal_key(status.code, reason); !key.empty()) return key;
  return error_with_detail(keys::install_offline, "the members area answered " + status.text());
}

}  // namespace

std::string plan_request_body(const PlanQuestion& question) {
  // The ordered type keeps the members as they are added here; the plain json type would sort them
  // by name.
  nlohmann::ordered_json body;
  body["game"] = question.game;
  body["edition"] = question.edition;
  // Nothing installed is sent as an explicit null, so the member is present in every request.
  body["installed"] = question.installed ? json(*question.installed) : json(nullptr);
  body["repair"] = question.repair;
  body["download"] = question.download;
  return body.dump();
}

// Text that doesn't parse and JSON of the wrong shape both come back as plain text, without an
// error key; the caller adds that. Catching Unreadable alone is enough for type errors, because
// each value's type is tested before it is read.
std::expected<PlanAnswer, std::string> read_plan_answer(std::string_view body) {
  auto parsed = parse_json_strict(body);
  if (!parsed) return std::unexpected(parsed.error());
  try {
    return read_answer(*parsed);
  } catch (const Unreadable& problem) {
    return std::unexpected(problem.text);
  }
}

// Empty when neither status nor reason has a key, which tells the caller to build a general
// message. A 404 with any reason but "repair_unavailable", an empty one included, means no
// release; a 429 has a key only for "download_limit".
std::string plan_refusal_key(int status, std::string_view reason) {
  switch (status) {
    case 401: return std::string(keys::install_sign_in);
    case 403: return std::string(keys::install_no_access);
    case 404:
      return std::string(reason == "repair_unavailable" ? keys::repair_unavailable
                                                        : keys::install_no_release);
    case 426: return std::string(keys::install_launcher_outdated);
    case 429:
      if (reason == "download_limit") return std::string(keys::install_limit);
      return {};
    default: return {};
  }
}

std::expected<PlanAnswer, std::string> request_plan(AuthState& auth, const PlanQuestion& question) {
  // Comes first, so that nothing is sent when there is no token.
  auto token = access_token(auth);
  if (!token) return std::unexpected(token.error());
  auto base = members_base();
  if (!base) return std::unexpected(error_with_detail(keys::install_offline, base.error()));
  // No X-AG-PC here: only the manifest and pack downloads carry the PC.
  net::Request request =
      net::post_json(*base + "/api/launcher/plan", plan_request_body(question), kTimeout);
  request.bearer = *token;
  request.max_bytes = kMaxAnswerBytes;
  auto answer = net::send(request);
  // The status is judged before the body: a refusal with a body too large
  // or cut short is still the refusal it says it is.
  if (!answer && answer.error().status && !answer.error().status->success()) {
    // No body is passed on, so the reason is empty: a 404 then reads as no release and a 429 gets
    // the general message.
    return std::unexpected(refused(question, *answer.error().status, {}));
  }
  // What remains here had no status at all, or failed after a successful one, as when the body of
  // a 200 is cut short.
  if (!answer) return std::unexpected(error_with_detail(keys::install_offline, answer.error().text));
  if (!answer->status.success()) return std::unexpected(refused(question, answer->status, answer->body));
  auto plan = read_plan_answer(answer->body);
  if (!plan) return std::unexpected(error_with_detail(keys::install_offline, plan.error()));
  return std::move(*plan);
}

}  // namespace corvane
