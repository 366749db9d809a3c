/*
 * Fetches the public release feed, checks it member by member and writes it out again as JSON for
 * the page. `public_releases` sends the request and passes the body to `parse_release_feed`, whose
 * typed result goes through `release_feed_json`, so members the parser doesn't know never reach
 * the caller. The first problem found ends the work with a text that names it; there is no partial
 * feed.
 */
#include "install/release_feed.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "common/build_settings.h"
#include "common/strict_json.h"
#include "net/http.h"

namespace corvane {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kRequestTimeout = 10s;
// 4,194,304 bytes, set as the request's limit on the body.
constexpr std::uint64_t kMaxFeedBytes = 4 * 1024 * 1024;

// Tells a missing member from one of the wrong type. An empty string passes.
std::expected<std::string, std::string> text_member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return std::unexpected("missing member \"" + std::string(name) + "\"");
  if (!it->is_string()) return std::unexpected("\"" + std::string(name) + "\" is not a string");
  return it->get<std::string>();
}

std::expected<PublicRelease, std::string> parse_release(const json& value) {
  if (!value.is_object()) return std::unexpected(std::string("a game release is not an object"));
  PublicRelease release;
  // Pairs each member name with the field it fills; the order decides which problem is reported
  // when several members are bad. The pointers lead into the local `release`, so the table must
  // not outlive it.
  const std::pair<const char*, std::string*> members[] = {
      {"game", &release.game},
      {"edition", &release.edition},
      {"label", &release.label},
      {"releaseVersion", &release.release_version}};
  for (auto [name, out] : members) {
    auto text = text_member(value, name);
    if (!text) return std::unexpected(text.error());
    *out = std::move(*text);
  }
  return release;
}

// The outer `expected` says whether the feed is well formed, the inner optional whether it names a
// launcher. A "launcher" of null is therefore a success with nothing in it, while a feed without
// the member is an error.
std::expected<std::optional<PublicLauncher>, std::string> parse_launcher(const json& feed) {
  auto it = feed.find("launcher");
  if (it == feed.end()) return std::unexpected(std::string("missing member \"launcher\""));
  if (it->is_null()) return std::optional<PublicLauncher>{};
  if (!it->is_object()) return std::unexpected(std::string("\"launcher\" is not an object"));
  auto version = text_member(*it, "version");
  if (!version) return std::unexpected(version.error());
  auto url = text_member(*it, "url");
  if (!url) return std::unexpected(url.error());
  return PublicLauncher{std::move(*version), std::move(*url)};
}

}  // namespace

std::expected<ReleaseFeed, std::string> parse_release_feed(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object())
    return std::unexpected(std::string("the release feed is not an object"));
  auto schema = parsed->find("schema");
  if (schema == parsed->end()) return std::unexpected(std::string("missing member \"schema\""));
  if (!schema->is_number()) return std::unexpected(std::string("\"schema\" is not a number"));
  // Negative and fractional numbers get past the check above and are turned down here: -1 and 1.0
  // are numbers but not unsigned integers. The type is tested before the value is read, so neither
  // is converted first.
  if (!schema->is_number_unsigned() || schema->get<std::uint64_t>() != 1) {
    return std::unexpected(std::string("unsupported release feed"));
  }
  ReleaseFeed feed{1, {}, {}};
  auto launcher = parse_launcher(*parsed);
  if (!launcher) return std::unexpected(launcher.error());
  feed.launcher = std::move(*launcher);
  auto games = parsed->find("games");
  if (games == parsed->end()) return std::unexpected(std::string("missing member \"games\""));
  if (!games->is_array()) return std::unexpected(std::string("\"games\" is not an array"));
  // One bad entry fails the whole feed, so a caller never takes a shortened list for the full one.
  // An empty array is accepted and gives no games.
  for (const auto& value : *games) {
    auto release = parse_release(value);
    if (!release) return std::unexpected(release.error());
    feed.games.push_back(std::move(*release));
  }
  return feed;
}

Json release_feed_json(const ReleaseFeed& feed) {
  Json out;
  out["schema"] = feed.schema;
  // Set first so that the key is there even without a launcher, as null.
  out["launcher"] = nullptr;
  if (feed.launcher)
    out["launcher"] = {{"version", feed.launcher->version}, {"url", feed.launcher->url}};
  // Made an array up front, because without entries the member would otherwise be missing instead
  // of an empty list.
  out["games"] = Json::array();
  for (const auto& game : feed.games) {
    Json entry;
    entry["game"] = game.game;
    entry["edition"] = game.edition;
    entry["label"] = game.label;
    entry["releaseVersion"] = game.release_version;
    out["games"].push_back(std::move(entry));
  }
  return out;
}

std::expected<Json, std::string> public_releases() {
  auto site = site_base();
  if (!site) return std::unexpected(site.error());
  const std::string url = *site + "/releases/index.json";
  net::Request request = net::get(url, kRequestTimeout);
  request.max_bytes = kMaxFeedBytes;
  auto response = net::send(request);
  if (!response) return std::unexpected(response.error().text);
  // An answer with an error status is still a response, so it needs its own check; otherwise the
  // error page's body would go to the feed parser.
  if (!response->status.success()) return std::unexpected(url + ": " + response->status.text());
  auto feed = parse_release_feed(response->body);
  if (!feed) return std::unexpected(feed.error());
  return release_feed_json(*feed);
}

}  // namespace corvane
