// The one HTTP client of the launcher. Every request names its own time-out
// for the whole exchange; answers are held to a byte cap; redirects are never
// followed. The backend (libcurl here, WinHTTP on Windows) stays behind
// `Client`, so nothing outside src/net sees a transport type.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::net {

enum class Method { get, post };

struct Header {
  std::string name;
  std::string value;
};

// Bytes start .. start + length - 1; sent as "Range: bytes={first}-{last}".
// A length of 0 is refused: it cannot be written as a byte range.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

struct Status {
  int code = 0;
  std::string reason;  // the server's own phrase, or the standard one when it sent none

  bool success() const { return code >= 200 && code <= 299; }
  // "503 Service Unavailable"; just the number when no phrase is known.
  std::string text() const;
};

struct Response {
  Status status;
  std::vector<Header> headers;                  // of the final answer, in arrival order
  std::optional<std::uint64_t> content_length;  // as the answer declared it
  std::string body;  // empty when a success body went to `Request::on_piece`

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

// Called once, when the final status and headers are in and before any body
// is read; `head.body` is empty. Answering false stops the transfer.
using HeadCheck = std::function<bool(const Response& head)>;

// Called with each piece of a success body as it arrives, on the thread that
// sent the request. Answering false stops the transfer. Sleeping here slows
// the reading, which is how a caller applies a rate limit (see pace.h).
using PieceSink = std::function<bool(std::string_view piece)>;

struct Request {
  Method method = Method::get;
  // Sent as given, after `wire_url` (url.h): what needs escaping is escaped
  // there, once, whichever backend sends it.
  std::string url;
  // For the whole request: connecting, sending and reading the body. Zero is refused.
  std::chrono::milliseconds timeout{0};
  std::vector<Header> headers;
  std::string bearer;  // sent as "Authorization: Bearer {bearer}" when not empty
  std::optional<ByteRange> range;
  std::optional<std::string> body;  // POST body; none sends an empty one
  std::string content_type;         // of `body`
  // The most body bytes accepted. A declared length above it is refused before
  // reading; otherwise reading stops as soon as the bytes would pass it.
  std::optional<std::uint64_t> max_bytes;
  HeadCheck on_head;
  // Success (2xx) bodies go here piece by piece instead of into
  // `Response::body`. Other bodies are always collected, under the same cap,
  // so that a caller can read a refusal.
  PieceSink on_piece;
};

Request get(std::string url, std::chrono::milliseconds timeout);
Request post_json(std::string url, std::string json_text, std::chrono::milliseconds timeout);

enum class ErrorKind {
  build,  // the client could not be built; the text is the builder's
  // Refused before sending: no time-out, an empty or wrapping range, an
  // address the build may not send to, a line break in a header.
  request,
  transport,  // could not connect, send or read (TLS failures included)
  timeout,    // the request's time-out passed
  too_large,  // the body would pass `max_bytes` (declared or received)
  truncated,  // the connection ended before the declared length arrived
  stopped,    // `on_head` or `on_piece` answered false
};

struct Error {
  ErrorKind kind = ErrorKind::transport;
  std::string text;  // for the log and error details
  // The answer's status when its head had arrived. Callers whose rules judge
  // the status before the length (a 503 with a huge body is a 503, not "too
  // large") look here first.
  std::optional<Status> status;
  std::uint64_t received = 0;  // body bytes read before the failure
};

using Result = std::expected<Response, Error>;

class Client {
 public:
  virtual ~Client() = default;
  // Safe to call from several threads at once.
  virtual Result send(const Request& request) = 0;
};

struct ClientOptions {
  std::string user_agent;
  // A PEM file of CA certificates trusted besides the system's; empty: none.
  std::string extra_ca_file;
  // "host:port" of an HTTP proxy to use instead of the system's settings.
  std::string proxy;
};

// "Corvane/0.2.1".
std::string user_agent();

// The options of the process's client: the user agent and, in development
// builds only, `CORVANE_CA_FILE`.
ClientOptions process_options();

// Never null: when the backend cannot be built, the answer is a client that
// fails every request with the builder's text (ErrorKind::build).
std::unique_ptr<Client> make_client(const ClientOptions& options);

// The process's one client, built on first use from `process_options()`.
Client& shared_client();

inline Result send(const Request& request) {
  return shared_client().send(request);
}

}  // namespace corvane::net
