// What the development server remembers between requests: the request log the
// tests read back, and the misbehaviour they asked for, path by path.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace httplib {
struct Request;
}

namespace devserver {

// How to spoil the next answers for one path. Unset members leave that part alone.
struct Rule {
  std::optional<int> status;                // answer this status with a short text body
  std::optional<std::string> location;      // redirect here (302 unless `status` says)
  std::optional<std::uint64_t> declared;    // declare this Content-Length, send the whole body
  bool no_length = false;                   // send the body chunked, declaring no length
  std::uint64_t slow_bytes_per_second = 0;  // dribble the body at this rate
  std::optional<std::uint64_t> cut_after;   // close the connection after this many body bytes
  bool ignore_range = false;                // answer 200 with the whole body despite a Range
  std::uint64_t extra_bytes = 0;            // send this many bytes more than the answer holds
  std::optional<std::uint64_t> times;       // apply to this many answers, then forget; none: all
};

// httplib adds the socket's addresses to the request headers; logs leave them out.
bool is_socket_note(const std::string& name);

// The rule a control request describes, or the text of why it is refused.
std::optional<Rule> parse_rule(const nlohmann::json& body, std::string& problem);

class State {
 public:
  void log(const httplib::Request& request, const std::string& scheme);
  // For POST routes, once httplib has read the body: the log entry with it.
  void log_post(const httplib::Request& request);
  // A tunnel the proxy opened: method "CONNECT", path "host:port", scheme "proxy".
  void log_tunnel(const std::string& target);
  nlohmann::json requests() const;

  void set_rule(const std::string& path, Rule rule);
  // The rule for `path`, counting one use of it.
  std::optional<Rule> take_rule(const std::string& path);

  void reset();

 private:
  mutable std::mutex mutex_;
  nlohmann::json log_ = nlohmann::json::array();
  std::map<std::string, Rule> rules_;
};

}  // namespace devserver
