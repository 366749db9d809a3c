/*
 * Decides what the page may load and where its links may lead, and builds the headers its files go
 * out with. Navigation rests on two prefix tests, one for the page's own origin and one against
 * the browser links, whose list is built anew for each check. The headers join a type picked by
 * extension with the content security policy.
 */
#include "shell/page_policy.h"

#include <algorithm>

#include "common/build_settings.h"

namespace corvane {
namespace {

// Empty pieces are dropped, so "a||b|" gives "a" and "b"; an empty prefix would match every
// address in is_browser_link.
std::vector<std::string> split_prefixes(std::string_view list) {
  std::vector<std::string> prefixes;
  while (!list.empty()) {
    const auto end = list.find('|');
    const auto prefix = list.substr(0, end);
    if (!prefix.empty()) prefixes.emplace_back(prefix);
    // After the last piece `end + 1` would wrap to 0 and the loop would never end.
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return prefixes;
}

}  // namespace

bool is_page_uri(std::string_view uri) {
  return uri.starts_with(kPageOrigin) && uri.size() > kPageOrigin.size() &&
         uri[kPageOrigin.size()] == '/';
}

std::string content_security_policy() {
#ifdef CORVANE_DEV
  constexpr bool development = true;
#else
  constexpr bool development = false;
#endif
  std::string images = "img-src 'self' data:";
  // Without a usable site origin the page simply shows no art from the site.
  if (auto site = site_base()) images += " " + *site;
  std::string policy = "default-src 'self'; script-src 'self'; ";
  policy += development ? "style-src 'self' 'unsafe-inline'; " : "style-src 'self'; ";
  policy += images + "; font-src 'self'; media-src 'self'; ";
  policy += development ? "connect-src 'self' http://127.0.0.1:*; " : "connect-src 'self'; ";
  // The page uses no frames, and the bridge cannot tell which frame speaks
  // to it: none may load, not even one of the page's own files.
  policy += "frame-src 'none'; child-src 'none'; ";
  // These three do not fall back to default-src, so each has to be named.
  policy += "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
  return policy;
}

std::vector<std::string> browser_link_prefixes() {
  std::vector<std::string> prefixes;
  // The slash closes the host name, so a longer host that begins with the same letters does not
  // match.
  if (auto site = site_base()) prefixes.push_back(*site + "/");
  if (auto members = members_base()) prefixes.push_back(*members + "/");
  for (auto& prefix : split_prefixes(CORVANE_LINK_PREFIXES)) prefixes.push_back(std::move(prefix));
  return prefixes;
}

bool is_browser_link(std::string_view url) {
  const auto prefixes = browser_link_prefixes();
  return std::ranges::any_of(prefixes,
                             [url](const std::string& prefix) { return url.starts_with(prefix); });
}

std::string_view content_type_of(std::string_view path) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".svg", "image/svg+xml"},             {".png", "image/png"},
      {".jpg", "image/jpeg"},                {".webp", "image/webp"},
      {".woff2", "font/woff2"},              {".woff", "font/woff"},
      {".ttf", "font/ttf"},                  {".otf", "font/otf"},
      {".ogg", "audio/ogg"},                 {".wav", "audio/wav"}};
  // The comparison is case-sensitive: "a.PNG" gets the fallback type.
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

NavigationVerdict navigation_verdict(std::string_view uri, bool new_window, bool user_gesture) {
  if (!new_window && is_page_uri(uri)) return NavigationVerdict::Show;
  // Without a user gesture even an allowed address is refused.
  if (user_gesture && is_browser_link(uri)) return NavigationVerdict::OpenInBrowser;
  return NavigationVerdict::Refuse;
}

std::vector<std::pair<std::string, std::string>> page_file_headers(std::string_view path) {
  return {{"Content-Type", std::string(content_type_of(path))},
          {"Content-Security-Policy", content_security_policy()},
          {"X-Content-Type-Options", "nosniff"}};
}

}  // namespace corvane
