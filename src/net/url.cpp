#include "net/url.h"

#include <algorithm>
#include <string>

namespace corvane::net {
namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    if (lower != prefix[i]) return false;
  }
  return true;
}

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
  return host == "127.0.0.1" || host == "[::1]" ||
         (host.size() == 9 && starts_with_nocase(host, "localhost"));
}

}  // namespace corvane::net
