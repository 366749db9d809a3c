/*
 * Works out the server origins and the way of updating from values fixed at build time, and looks
 * at the environment only when kDevelopment is set. Both origins pass through `base_from`, which
 * trims trailing slashes before checking, so a caller gets an origin it can append a path to, or
 * an error text.
 */
#include "common/build_settings.h"

#include <optional>

#include "platform/environment.h"

namespace corvane {
namespace {

#ifdef CORVANE_DEV
constexpr bool kDevelopment = true;
#else
constexpr bool kDevelopment = false;
#endif

// Empty when there is no "://", which `is_usable_origin` then refuses.
std::string_view after_scheme(std::string_view origin) {
  const auto at = origin.find("://");
  return at == std::string_view::npos ? std::string_view{} : origin.substr(at + 3);
}

bool is_loopback_host(std::string_view host_and_port) {
  for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
    if (host_and_port == host) return true;
    if (host_and_port.starts_with(host) && host_and_port[host.size()] == ':') return true;
  }
  return false;
}

std::expected<std::string, std::string> base_from(const char* variable, std::string_view built_in,
                                                  const char* what) {
  std::string base(built_in);
  if (kDevelopment) {
    // A variable set to nothing counts as unset and leaves the built-in origin.
    if (auto value = platform::environment_variable(variable); value && !value->empty())
      base = *value;
  }
  while (base.ends_with('/')) base.pop_back();
  if (!is_usable_origin(base, kDevelopment)) {
    return std::unexpected(std::string("no usable ") + what + " address: \"" + base + "\"");
  }
  return base;
}

}  // namespace

bool is_usable_origin(std::string_view origin, bool development) {
  const std::string_view rest = after_scheme(origin);
  if (rest.empty() || rest.find_first_of("/?#@ \\") != std::string_view::npos) return false;
  if (origin.starts_with("https://")) return true;
  return development && origin.starts_with("http://") && is_loopback_host(rest);
}

std::string_view origin_host(std::string_view origin) {
  return after_scheme(origin);
}

std::expected<std::string, std::string> members_base() {
  return base_from("CORVANE_MEMBERS_BASE", CORVANE_MEMBERS_BASE_DEFAULT, "members-area");
}

std::expected<std::string, std::string> site_base() {
  return base_from("CORVANE_SITE_BASE", CORVANE_SITE_BASE_DEFAULT, "studio web site");
}

SelfUpdateWay self_update_way() {
  std::string_view way = CORVANE_SELF_UPDATE_DEFAULT;
  std::optional<std::string> chosen;
  if (kDevelopment) chosen = platform::environment_variable("CORVANE_SELF_UPDATE");
  // Any other value is ignored and the build's choice stands.
  if (chosen && (*chosen == "installer" || *chosen == "package")) way = *chosen;
  return way == "package" ? SelfUpdateWay::Package : SelfUpdateWay::Installer;
}

}  // namespace corvane
