#include <limits>
#include <utility>

#include "common/identity.h"
#include "net/backend.h"
#include "net/http.h"
#include "net/url.h"
#include "platform/environment.h"

namespace corvane::net {
namespace {

#ifdef CORVANE_DEV
constexpr bool kDevelopment = true;
#else
constexpr bool kDevelopment = false;
#endif

// A CR or LF would end the header line early and let the rest of the value
// stand as a header of its own; a NUL cuts it short on some stacks.
bool breaks_header_line(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool is_header_name(std::string_view name) {
  return !name.empty() && !breaks_header_line(name) &&
         name.find_first_of(": \t") == std::string_view::npos;
}

std::optional<std::string> header_problem(const Request& request) {
  for (const auto& h : request.headers) {
    // Neither is quoted: the text reaches the log, which a line break would split.
    if (!is_header_name(h.name)) return std::string("a header name that is not a single word");
    if (breaks_header_line(h.value)) return "a line break in the value of the header " + h.name;
  }
  // The token itself stays out of the text: it reaches the log.
  if (breaks_header_line(request.bearer)) return "a line break in the access token";
  if (breaks_header_line(request.content_type)) return "a line break in the content type";
  return std::nullopt;
}

bool range_wraps(const ByteRange& range) {
  return range.length - 1 > std::numeric_limits<std::uint64_t>::max() - range.start;
}

// Stands in for a client whose backend could not be built: the builder's text
// is the answer to every request, so the failure shows where it is felt.
class UnbuiltClient final : public Client {
 public:
  explicit UnbuiltClient(std::string text) : text_(std::move(text)) {}
  Result send(const Request&) override {
    return std::unexpected(Error{ErrorKind::build, text_, std::nullopt, 0});
  }

 private:
  std::string text_;
};

std::string dev_ca_file() {
#ifdef CORVANE_DEV
  if (auto file = platform::environment_variable("CORVANE_CA_FILE")) return *file;
#endif
  return {};
}

}  // namespace

std::string user_agent() {
  return std::string(kProductName) + "/" + kVersion;
}

Request get(std::string url, std::chrono::milliseconds timeout) {
  Request request;
  request.url = std::move(url);
  request.timeout = timeout;
  return request;
}

Request post_json(std::string url, std::string json_text, std::chrono::milliseconds timeout) {
  Request request;
  request.method = Method::post;
  request.url = std::move(url);
  request.timeout = timeout;
  request.body = std::move(json_text);
  request.content_type = "application/json";
  return request;
}

std::optional<std::string> Response::header(std::string_view name) const {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (const auto& h : headers) {
    if (h.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(h.name[i]) == lower(name[i]);
    if (same) return h.value;
  }
  return std::nullopt;
}

std::optional<std::string> request_problem(const Request& request) {
  if (request.timeout.count() <= 0) return "the request has no time-out";
  if (request.range && request.range->length == 0) return "an empty byte range";
  if (request.range && range_wraps(*request.range)) return "a byte range past the largest offset";
  if (!is_allowed_url(request.url, kDevelopment)) {
    return (kDevelopment ? "not an https or loopback http address: " : "not an https address: ") +
           request.url;
  }
  return header_problem(request);
}

ClientOptions process_options() {
  return ClientOptions{user_agent(), dev_ca_file(), std::string()};
}

std::unique_ptr<Client> make_client(const ClientOptions& options) {
  auto built = build_platform_client(options);
  if (!built) return std::make_unique<UnbuiltClient>(std::move(built.error()));
  return std::move(*built);
}

Client& shared_client() {
  // Built once even when several threads ask first, and never destroyed: a
  // request may still run on a detached thread (the uninstall sign-out, a job)
  // while exit handlers run, and must not find its session closed under it.
  static Client* const client = make_client(process_options()).release();
  return *client;
}

}  // namespace corvane::net
