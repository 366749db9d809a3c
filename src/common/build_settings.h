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

// How the launcher updates itself. On Linux the package is the installer:
// a release build only points to a newer version, and the system's package
// manager installs it. Windows and development builds download and start the
// feed's installer; development builds take CORVANE_SELF_UPDATE ("installer"
// or "package") from the environment, so that either way can be tried.
enum class SelfUpdateWay { Installer, Package };
SelfUpdateWay self_update_way();

}  // namespace corvane
