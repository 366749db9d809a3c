/*
 * Decides by text tests alone which addresses may be requested, and rewrites an address into its
 * escaped wire form. The scheme tests share one case-folding prefix match, and plain http passes
 * only through the loopback test, which splits host from port itself. Nothing is resolved or
 * looked up.
 */
#include "net/url.h"

#include <algorithm>
#include <string>

namespace corvane::net {
namespace {

// Only `text` is folded, so `prefix` must be given in lower case; a capital in it would never
// match.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    if (lower != prefix[i]) return false;
  }
  return true;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool must_escape(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  return std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

// True for empty text as well, which lets "localhost:" with no port number through.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool has_http_scheme(std::string_view url) {
  return starts_with_nocase(url, "http://") || starts_with_nocase(url, "https://");
}

bool is_loopback_http(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (!starts_with_nocase(url, scheme)) return false;
  std::string_view authority = url.substr(scheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;

  std::string_view host;
  std::string_view port_part;
  // An IPv6 literal has colons of its own, so the port is sought after the bracket: "[::1]:8080"
  // splits into "[::1]" and ":8080".
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    port_part = authority.substr(close + 1);
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    port_part = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
  }
  if (!port_part.empty() && (port_part.front() != ':' || !all_digits(port_part.substr(1)))) {
    return false;
  }
  // The length test turns the prefix match into equality, so "localhost.example.org" fails.
  return host == "127.0.0.1" || host == "[::1]" ||
         (host.size() == 9 && starts_with_nocase(host, "localhost"));
}

bool is_allowed_url(std::string_view url, bool development) {
  if (starts_with_nocase(url, "https://")) return true;
  return development && is_loopback_http(url);
}

std::string wire_url(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  url = url.substr(0, url.find('#'));
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // A "%" too near the end for two hex digits starts no escape: a final "%4" becomes "%254",
    // while "%20" stays.
    const bool starts_escape =
        c == '%' && i + 2 < url.size() && is_hex(url[i + 1]) && is_hex(url[i + 2]);
    if (!must_escape(c) && (c != '%' || starts_escape)) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

}  // namespace corvane::net
