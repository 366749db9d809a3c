#include <utility>

#include "common/identity.h"
#include "net/backend.h"
#include "net/http.h"
#include "net/url.h"
#include "platform/environment.h"

namespace corvane::net {
namespace {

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
  if (!has_http_scheme(request.url)) return "not an http or https address: " + request.url;
  return std::nullopt;
}

ClientOptions process_options() {
  return ClientOptions{user_agent(), dev_ca_file()};
}

std::unique_ptr<Client> make_client(const ClientOptions& options) {
  auto built = build_platform_client(options);
  if (!built) return std::make_unique<UnbuiltClient>(std::move(built.error()));
  return std::move(*built);
}

Client& shared_client() {
  // A function-local static is built once even when several threads ask first.
  static const std::unique_ptr<Client> client = make_client(process_options());
  return *client;
}

}  // namespace corvane::net
