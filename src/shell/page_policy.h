// What the page may load and where it may send the player: its origin, its
// content security policy and the few outside addresses the system browser
// may be asked to open.
#pragma once

#include <string>
#include <string_view>
#include <utility>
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

// The content type a page file of that name is served with, by its
// extension; "application/octet-stream" when the extension is not one the
// page uses.
std::string_view content_type_of(std::string_view path);

// What becomes of the page's wish to go to `uri`, in its own view or in a
// new window: only the page's own files are shown, in its own view; a link
// the player followed to an allowed address opens in the system browser;
// nothing else leaves.
enum class NavigationVerdict { Show, OpenInBrowser, Refuse };
NavigationVerdict navigation_verdict(std::string_view uri, bool new_window, bool user_gesture);

// The headers the page's file at `path` is served with: its type, the
// content security policy, and no sniffing of types.
std::vector<std::pair<std::string, std::string>> page_file_headers(std::string_view path);

}  // namespace corvane
