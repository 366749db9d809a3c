// What the page may load and where it may send the player: its origin, its
// content security policy and the few outside addresses the system browser
// may be asked to open.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The page is served by the launcher itself under this scheme and host.
inline constexpr std::string_view kPageScheme = "corvane";
inline constexpr std::string_view kPageOrigin = "corvane://app";

// Whether `uri` is one of the page's own assets.
bool is_page_uri(std::string_view uri);

// The policy every asset is served with. Development builds let inline styles
// and a local development server through.
std::string content_security_policy();

// The studio web site, the members area, the Steam store, Discord invitations
// and Patreon, each as an address prefix ending in "/".
std::vector<std::string> browser_link_prefixes();

// Whether the page may have the system browser open `url`.
bool is_browser_link(std::string_view url);

}  // namespace corvane
