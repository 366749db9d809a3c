// Small tests on addresses, for whoever builds the URLs the client is given.
#pragma once

#include <string>
#include <string_view>

namespace corvane::net {

// "http://" or "https://", in any letter case.
bool has_http_scheme(std::string_view url);

// True for plain-http addresses whose host is this machine's loopback
// ("127.0.0.1", "localhost", "[::1]"), with or without a port. Development
// builds accept http:// bases only when this holds. An address with user
// information ("http://127.0.0.1@example.org") is not loopback.
bool is_loopback_http(std::string_view url);

// What the client may send to: https, and in development builds also plain
// http on loopback. A release build never speaks plain http, so that no
// address from a server or a file can take a request out of TLS.
bool is_allowed_url(std::string_view url, bool development);

// The address as it goes on the wire, the same for every backend: the
// fragment dropped, and every byte that may not stand in a URL (controls,
// space, non-ASCII, the characters "<>\"\\^`{|} and a "%" that starts no
// escape) percent-encoded. Escapes already there are kept as they are, so
// escaping an escaped address changes nothing; dot segments stay.
std::string wire_url(std::string_view url);

}  // namespace corvane::net
