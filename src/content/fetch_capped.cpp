/*
 * Downloads small files into memory under a byte cap and turns each failure into one line of text.
 * The signed variant runs the plain one twice, document first, and asks for the signature only
 * once the document has arrived.
 */
#include "content/fetch_capped.h"

#include <chrono>

#include "common/text.h"
#include "net/http.h"

namespace corvane {

std::expected<std::string, std::string> fetch_capped(const std::string& url, std::uint64_t limit) {
  using namespace std::chrono_literals;
  net::Request request = net::get(url, 30s);
  request.max_bytes = limit;
  auto response = net::send(request);
  if (!response) {
    const net::Error& error = response.error();
    // The status is looked at before the error kind, so a refusal whose body also broke the cap is
    // reported as the refusal.
    if (error.status && !error.status->success())
      return std::unexpected(url + ": " + error.status->text());
    if (error.kind == net::ErrorKind::too_large) return std::unexpected(url + ": too large");
    return std::unexpected(error.text);
  }
  if (!response->status.success()) return std::unexpected(url + ": " + response->status.text());
  return std::move(response->body);
}

std::expected<SignedDocument, std::string> fetch_signed(const std::string& url, std::uint64_t limit,
                                                        std::uint64_t signature_limit) {
  auto bytes = fetch_capped(url, limit);
  if (!bytes) return std::unexpected(bytes.error());
  auto signature = fetch_capped(url + ".minisig", signature_limit);
  if (!signature) return std::unexpected(signature.error());
  if (!is_utf8(*signature)) {
    // The part after the last slash; without a slash, `npos + 1` is 0 and the whole text is used.
    const std::string name = url.substr(url.rfind('/') + 1);
    return std::unexpected(name + ".minisig: invalid UTF-8");
  }
  return SignedDocument{std::move(*bytes), std::move(*signature)};
}

}  // namespace corvane
