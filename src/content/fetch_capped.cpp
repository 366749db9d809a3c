#include "content/fetch_capped.h"

#include <chrono>

#include "net/http.h"

namespace corvane {

std::expected<std::string, std::string> fetch_capped(const std::string& url, std::uint64_t limit) {
  using namespace std::chrono_literals;
  net::Request request = net::get(url, 30s);
  request.max_bytes = limit;
  auto response = net::send(request);
  if (!response) {
    const net::Error& error = response.error();
    if (error.status && !error.status->success())
      return std::unexpected(url + ": " + error.status->text());
    if (error.kind == net::ErrorKind::too_large) return std::unexpected(url + ": too large");
    return std::unexpected(error.text);
  }
  if (!response->status.success()) return std::unexpected(url + ": " + response->status.text());
  return std::move(response->body);
}

}  // namespace corvane
