/*
 * Holds the state that requests to the development server share: a JSON log of what arrived and a
 * map from path to Rule. A control body passes through parse_rule, which checks it field by field
 * and gives up at the first bad one; set_rule then stores a rule and take_rule hands out copies of
 * it until its count is used up. One mutex guards both the log and the rules, and readers get
 * copies, so no reference leaves the lock.
 */
#include "state.h"

#include <httplib.h>

#include <cctype>

namespace devserver {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A missing key counts as success and leaves `out` as it was, so the caller can tell "not given"
// from a given 0. Negative numbers, fractions and texts are refused, with the key's name in
// `problem`.
bool read_count(const nlohmann::json& body, const char* key, std::optional<std::uint64_t>& out,
                std::string& problem) {
  if (!body.contains(key)) return true;
  if (!body[key].is_number_unsigned()) {
    problem = std::string(key) + " must be a non-negative integer";
    return false;
  }
  out = body[key].get<std::uint64_t>();
  return true;
}

}  // namespace

bool is_socket_note(const std::string& name) {
  const std::string key = lower(name);
  return key == "local_addr" || key == "local_port" || key == "remote_addr" || key == "remote_port";
}

std::optional<Rule> parse_rule(const nlohmann::json& body, std::string& problem) {
  Rule rule;
  if (body.contains("status")) {
    // The type test comes first because get<int>() throws on a text; the range tests run only once
    // the value is known to be an integer.
    if (!body["status"].is_number_integer() || body["status"].get<int>() < 100 ||
        body["status"].get<int>() > 599) {
      problem = "status must be an HTTP status code";
      return std::nullopt;
    }
    rule.status = body["status"].get<int>();
  }
  std::optional<std::uint64_t> slow;
  std::optional<std::uint64_t> extra;
  if (!read_count(body, "declaredLength", rule.declared, problem) ||
      !read_count(body, "extraBytes", extra, problem) ||
      !read_count(body, "slowBytesPerSecond", slow, problem) ||
      !read_count(body, "cutAfter", rule.cut_after, problem) ||
      !read_count(body, "times", rule.times, problem)) {
    return std::nullopt;
  }
  // take_rule decrements before it compares with zero, so a stored 0 would wrap round to the
  // largest 64-bit number and the rule would practically never expire.
  if (rule.times && *rule.times == 0) {
    problem = "times must be at least 1";
    return std::nullopt;
  }
  rule.slow_bytes_per_second = slow.value_or(0);
  if (body.contains("location")) {
    if (!body["location"].is_string()) {
      problem = "location must be a text";
      return std::nullopt;
    }
    rule.location = body["location"].get<std::string>();
  }
  rule.extra_bytes = extra.value_or(0);
  rule.no_length = body.value("noLength", false);
  rule.ignore_range = body.value("ignoreRange", false);
  return rule;
}

void State::log(const httplib::Request& request, const std::string& scheme) {
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : request.headers) {
    // Lower-cased names let a reader look up "range" however the client spelled it. Of headers
    // sent twice, only the last one visited stays, since the JSON object holds one value per name.
    if (!is_socket_note(name)) headers[lower(name)] = value;
  }
  nlohmann::json entry = {
      {"method", request.method}, {"path", request.path},
      {"scheme", scheme},         {"range", request.get_header_value("Range")},
      {"headers", headers},       {"body", request.body},
  };
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

void State::log_post(const httplib::Request& request) {
  log(request, request.ssl != nullptr ? "https" : "http");
}

void State::log_tunnel(const std::string& target) {
  nlohmann::json entry = {
      {"method", "CONNECT"},
      {"path", target},
      {"scheme", "proxy"},
      {"range", ""},
      {"headers", nlohmann::json::object()},
      {"body", ""},
  };
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

nlohmann::json State::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void State::set_rule(const std::string& path, Rule rule) {
  std::lock_guard lock(mutex_);
  // A second rule for the same path replaces the first, along with whatever count it had left.
  rules_[path] = rule;
}

std::optional<Rule> State::take_rule(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto found = rules_.find(path);
  if (found == rules_.end()) return std::nullopt;
  // The copy is made before the count goes down. With times 2, the first call returns a rule
  // showing 2 and stores 1, the second returns 1 and erases the entry, and the third finds
  // nothing. A rule without times stays until it is replaced or reset.
  Rule rule = found->second;
  if (found->second.times && --*found->second.times == 0) rules_.erase(found);
  return rule;
}

void State::reset() {
  std::lock_guard lock(mutex_);
  log_ = nlohmann::json::array();
  rules_.clear();
}

}  // namespace devserver
