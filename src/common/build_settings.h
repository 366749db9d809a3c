// The build settings the launcher talks to the outside with: the two server
// origins. Release builds take them from the build only; development builds
// also take CORVANE_MEMBERS_BASE and CORVANE_SITE_BASE from the environment
// and accept http:// there, for loopback hosts only.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace corvane {

// The members-area origin, no trailing slash; error text when unusable.
std::expected<std::string, std::string> members_base();

// The studio web site's origin, no trailing slash; error text when unusable.
std::expected<std::string, std::string> site_base();

// An origin the launcher may use: "https://host[:port]" without a path, or in
// development builds "http://" on 127.0.0.1, localhost or [::1].
bool is_usable_origin(std::string_view origin, bool development);

// "host" or "host:port" of an origin, for texts that name the site.
std::string_view origin_host(std::string_view origin);

}  // namespace corvane
