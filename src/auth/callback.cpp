#include "auth/callback.h"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>
#include <vector>

#include "common/error_key.h"
#include "common/identity.h"
#include "common/text.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr std::array<std::uint16_t, 19> kRefusedPorts = {1719, 1720, 1723, 2049, 3659, 4045, 4190,
                                                         5060, 5061, 6000, 6566, 6665, 6666, 6667,
                                                         6668, 6669, 6679, 6697, 10080};
constexpr int kMaxBindTries = 20;
constexpr std::size_t kMaxPageCharacters = 200;
constexpr std::size_t kMaxCodeCharacters = 100;
constexpr std::size_t kMaxRequestBytes = 4096;
constexpr auto kPollEvery = 100ms;
constexpr auto kReadTimeout = 5s;
constexpr std::string_view kNotFoundText = "Not found.";

std::size_t character_count(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded: "+" is a space, "%XX" a byte; a "%"
// not followed by two hex digits stays as it is.
std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return utf8_lossy(out);
}

using Query = std::vector<std::pair<std::string, std::string>>;

Query parse_query(std::string_view query) {
  Query pairs;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    pairs.emplace_back(form_decode(part.substr(0, eq)), eq == std::string_view::npos
                                                            ? std::string()
                                                            : form_decode(part.substr(eq + 1)));
  }
  return pairs;
}

// The first value of `key`, as a URL reader hands out query pairs.
const std::string* find(const Query& query, std::string_view key) {
  for (const auto& [name, value] : query) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::string html_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// The first line must be "GET {target}" with the target naming "/callback"
// on this host and carrying exactly our state. A line that has not ended
// within what was read is not judged: its cut could fall inside the code.
CallbackRequest judge_callback_request(std::string_view request, const std::string& state) {
  const auto line_end = request.find_first_of("\r\n");
  if (line_end == std::string_view::npos) return {};
  const std::string_view line = request.substr(0, line_end);
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (words.size() < 2) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    const auto end = line.find_first_of(" \t", at);
    words.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    at = end;
  }
  if (words.size() < 2 || words[0] != "GET" || !words[1].starts_with('/')) return {};
  std::string_view target = words[1].substr(0, words[1].find('#'));
  const auto question = target.find('?');
  if (target.substr(0, question) != "/callback") return {};
  const Query query = parse_query(question == std::string_view::npos ? std::string_view{}
                                                                     : target.substr(question + 1));
  const auto* given_state = find(query, "state");
  if (given_state == nullptr || *given_state != state) return {};
  if (find(query, "error") != nullptr) return {CallbackVerdict::cancelled, {}};
  const auto* code = find(query, "code");
  const auto length = code ? character_count(*code) : 0;
  if (length < 1 || length > kMaxCodeCharacters) return {};
  return {CallbackVerdict::code, *code};
}

namespace {

// A connection waiting for its request line. Browsers open connections they
// do not use at once (and sometimes never), so each gets its own deadline and
// none holds up another, or the cancel.
struct Visitor {
  platform::LoopbackConnection connection;
  std::chrono::steady_clock::time_point deadline;
  std::string request;
};

// Reads what has arrived. True when the request is complete enough to be
// judged: its first line has ended, 4,096 bytes are in, the peer stopped
// sending or failed, or its time is up (all but the first are judged as what
// they are, which is not a callback).
bool read_more(Visitor& visitor) {
  auto ready = visitor.connection.readable(0ms);
  if (!ready) return true;
  if (!*ready) return std::chrono::steady_clock::now() >= visitor.deadline;
  auto bytes = visitor.connection.read_some(kMaxRequestBytes - visitor.request.size(), 0ms);
  if (!bytes || bytes->empty()) return true;
  visitor.request += *bytes;
  return visitor.request.size() >= kMaxRequestBytes ||
         visitor.request.find_first_of("\r\n") != std::string::npos;
}

// One write, then the connection closes with the object; a browser that went
// away meanwhile changes nothing.
void answer(platform::LoopbackConnection& connection, std::string_view status,
            std::string_view text, bool escape) {
  (void)connection.write_all(browser_tab_answer(status, text, escape));
}

}  // namespace

bool is_refused_port(std::uint16_t port) {
  return std::find(kRefusedPorts.begin(), kRefusedPorts.end(), port) != kRefusedPorts.end();
}

platform::Result<platform::LoopbackListener> bind_any_loopback_port() {
  return platform::LoopbackListener::bind(0);
}

std::expected<platform::LoopbackListener, std::string> bind_loopback(const ListenerBinder& bind) {
  std::vector<platform::LoopbackListener> refused;  // closed on return
  for (int i = 0; i < kMaxBindTries; ++i) {
    auto listener = bind();
    if (!listener) return std::unexpected(listener.error().text());
    if (!is_refused_port(listener->port())) return std::move(*listener);
    refused.push_back(std::move(*listener));
  }
  return std::unexpected(std::string("only ports browsers refuse were available"));
}

std::string page_text(std::string_view given, std::string_view built_in) {
  if (trim_space(given).empty() || character_count(given) > kMaxPageCharacters) {
    return std::string(built_in);
  }
  return std::string(given);
}

std::string browser_tab_answer(std::string_view status, std::string_view text, bool escape) {
  const std::string body =
      "<!doctype html><meta charset=utf-8><title>" + std::string(kProductName) +
      "</title><body style=\"margin:0;min-height:100vh;display:grid;place-items:center;"
      "background:#111215;color:#EDEDEF;font:16px system-ui,sans-serif\"><p "
      "style=\"max-width:32ch;text-align:center;line-height:1.5\">" +
      (escape ? html_escape(text) : std::string(text)) + "</p></body>";
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
         body;
}

std::expected<std::optional<std::string>, std::string> await_callback(
    platform::LoopbackListener listener, const std::string& state, const CallbackPages& pages,
    const std::atomic<bool>& cancel, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<Visitor> visitors;
  while (!cancel.load() && std::chrono::steady_clock::now() < deadline) {
    for (;;) {
      auto accepted = listener.accept(0ms);
      if (!accepted) {
        return std::unexpected(error_with_detail(keys::signin_failed, accepted.error().text()));
      }
      if (!*accepted) break;
      visitors.push_back(
          {std::move(**accepted), std::chrono::steady_clock::now() + kReadTimeout, {}});
    }
    bool answered_one = false;
    for (auto it = visitors.begin(); it != visitors.end();) {
      if (!read_more(*it)) {
        ++it;
        continue;
      }
      const CallbackRequest judged = judge_callback_request(it->request, state);
      switch (judged.verdict) {
        case CallbackVerdict::code:
          answer(it->connection, "200 OK", pages.done, true);
          return judged.code;
        case CallbackVerdict::cancelled:
          answer(it->connection, "200 OK", pages.cancelled, true);
          return std::nullopt;
        case CallbackVerdict::not_ours:
          answer(it->connection, "404 Not Found", kNotFoundText, false);
          break;
      }
      it = visitors.erase(it);
      answered_one = true;
    }
    if (!answered_one) std::this_thread::sleep_for(kPollEvery);
  }
  return std::nullopt;
}

}  // namespace corvane
