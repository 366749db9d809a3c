// The studio's public release feed: which games and editions are out, and
// the current launcher release.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/events.h"

namespace corvane {

struct PublicLauncher {
  std::string version;
  std::string url;
};

struct PublicRelease {
  std::string game;
  std::string edition;
  std::string label;
  std::string release_version;
};

struct ReleaseFeed {
  std::uint64_t schema = 0;
  std::optional<PublicLauncher> launcher;
  std::vector<PublicRelease> games;
};

// The reader's text for a body that is no feed; "unsupported release feed"
// for a schema other than 1.
std::expected<ReleaseFeed, std::string> parse_release_feed(std::string_view text);

Json release_feed_json(const ReleaseFeed& feed);

// The command: the feed from the studio web site, or an error text.
std::expected<Json, std::string> public_releases();

}  // namespace corvane
