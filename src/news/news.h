// News notices from the studio web site: at most three, cleaned so that only
// https links and images from the site itself reach the page.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/events.h"

namespace corvane {

struct FeedNotice {
  std::string id;
  std::string headline;
  std::string description;
  std::string url;
  std::string image_url;
  std::string date;
  bool exclude_from_game = false;
};

struct NewsItem {
  std::string id;
  std::string headline;
  std::string description;
  std::string url;
  std::string date;
  std::string image_url;

  bool operator==(const NewsItem&) const = default;
};

inline constexpr std::size_t kMaxNewsItems = 3;

// The notices of "/notice/index.json"; one unusable element refuses the whole index.
std::expected<std::vector<FeedNotice>, std::string> parse_notice_index(std::string_view text);

// The first three notices for the launcher, trimmed, cut and cleaned against
// the site's origin.
std::vector<NewsItem> news_items(const std::vector<FeedNotice>& notices, std::string_view site);

Json news_json(const std::vector<NewsItem>& items);

// The cached answer; an empty list when it is missing or unreadable.
std::vector<NewsItem> read_news_cache();
// The cache file's text read the same way.
std::vector<NewsItem> parse_news_cache(std::string_view text);
// Failures are ignored: the next successful fetch writes it again.
void write_news_cache(const std::vector<NewsItem>& items);

// The command: fetch, fall back to the cache, never fail.
Json news();

}  // namespace corvane
