/*
 * Turns the text of the notice index into the few items the launcher shows, and those into JSON.
 * Parsing is strict about types and gives up on the first bad notice, while the later selection is
 * lenient: it skips hidden or untitled notices and blanks a link or image it does not accept,
 * keeping the item.
 */
#include <nlohmann/json.hpp>

#include "common/build_settings.h"
#include "common/strict_json.h"
#include "common/text.h"
#include "news/news.h"

namespace corvane {
namespace {

using nlohmann::json;

constexpr std::size_t kHeadlineCharacters = 120;
constexpr std::size_t kDescriptionCharacters = 400;
// Keeps the day of an ISO time: "2031-04-05T10:00:00Z" becomes "2031-04-05".
constexpr std::size_t kDateCharacters = 10;

// Optional texts read as empty when absent or null; any other type refuses the notice.
bool read_text(const json& object, const char* name, std::string& out, bool required) {
  auto it = object.find(name);
  // Leaves `out` untouched, so an optional member keeps its empty default.
  if (it == object.end() || it->is_null()) return !required;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<FeedNotice> read_notice(const json& value) {
  if (!value.is_object()) return std::nullopt;
  FeedNotice notice;
  if (!read_text(value, "id", notice.id, true) ||
      !read_text(value, "headline", notice.headline, true) ||
      !read_text(value, "description", notice.description, false) ||
      !read_text(value, "url", notice.url, false) ||
      !read_text(value, "image_url", notice.image_url, false) ||
      !read_text(value, "date", notice.date, false)) {
    return std::nullopt;
  }
  if (auto it = value.find("exclude_from_game"); it != value.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    notice.exclude_from_game = it->get<bool>();
  }
  return notice;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, or the loop would never end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string clean_link(const std::string& url, std::string_view site) {
  if (!url.starts_with("https://")) return {};
  std::string cleaned = url;
  replace_all(cleaned, "utm_source=" + std::string(origin_host(site)), "utm_source=launcher");
  return cleaned;
}

std::string clean_image(const std::string& image, std::string_view site) {
  // Two leading slashes would name another host, so only a single one counts as a path on the
  // site.
  if (image.starts_with('/') && !image.starts_with("//")) return std::string(site) + image;
  // The added slash ends the host name; without it, a longer host that merely begins with the
  // site's would pass.
  if (image.starts_with(std::string(site) + "/")) return image;
  return {};
}

}  // namespace

std::expected<std::vector<FeedNotice>, std::string> parse_notice_index(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  auto list = parsed->is_object() ? parsed->find("notices") : parsed->end();
  // The order matters: `list` may be the end iterator, which must not be dereferenced.
  if (!parsed->is_object() || list == parsed->end() || !list->is_array()) {
    return std::unexpected(std::string("not a notice index"));
  }
  std::vector<FeedNotice> notices;
  for (const auto& element : *list) {
    auto notice = read_notice(element);
    // A notice may also sit inside a "data" member, tried only when the element itself does not
    // read as one. The contains test must come first, since [] on a const object needs an existing
    // key.
    if (!notice && element.is_object() && element.contains("data"))
      notice = read_notice(element["data"]);
    if (!notice) return std::unexpected(std::string("unreadable notice in the index"));
    notices.push_back(std::move(*notice));
  }
  return notices;
}

std::vector<NewsItem> news_items(const std::vector<FeedNotice>& notices, std::string_view site) {
  std::vector<NewsItem> items;
  for (const auto& notice : notices) {
    // Counts accepted items, not notices read: if the first two of five are excluded, the other
    // three are shown.
    if (items.size() == kMaxNewsItems) break;
    const std::string_view headline = trim_space(notice.headline);
    if (notice.exclude_from_game || headline.empty()) continue;
    items.push_back(NewsItem{
        notice.id,
        std::string(first_characters(headline, kHeadlineCharacters)),
        std::string(first_characters(trim_space(notice.description), kDescriptionCharacters)),
        clean_link(notice.url, site),
        std::string(first_characters(notice.date, kDateCharacters)),
        clean_image(notice.image_url, site),
    });
  }
  return items;
}

// This form goes both to the caller of news() and into the cache, so renaming a member here makes
// read_item refuse the files written.
Json news_json(const std::vector<NewsItem>& items) {
  Json out = Json::array();
  for (const auto& item : items) {
    Json entry;
    entry["id"] = item.id;
    entry["headline"] = item.headline;
    entry["description"] = item.description;
    entry["url"] = item.url;
    entry["date"] = item.date;
    entry["imageUrl"] = item.image_url;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace corvane
