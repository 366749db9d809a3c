// Small tests on addresses, for whoever builds the URLs the client is given.
#pragma once

#include <string_view>

namespace corvane::net {

// "http://" or "https://", in any letter case.
bool has_http_scheme(std::string_view url);

// True for plain-http addresses whose host is this machine's loopback
// ("127.0.0.1", "localhost", "[::1]"), with or without a port. Development
// builds accept http:// bases only when this holds. An address with user
// information ("http://127.0.0.1@example.org") is not loopback.
bool is_loopback_http(std::string_view url);

}  // namespace corvane::net
