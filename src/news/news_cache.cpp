/*
 * Keeps the last fetched news in news.json for the times a fetch fails. Writing stores the output
 * of news_json unchanged and reading turns it back into items, so the member names on both sides
 * must agree. One unusable element empties the whole list.
 */
#include <nlohmann/json.hpp>

#include "common/launcher_folders.h"
#include "common/strict_json.h"
#include "news/news.h"
#include "platform/files.h"
#include "platform/path.h"

namespace corvane {
namespace {

std::optional<std::string> cache_path() {
  auto folder = local_data_folder();
  if (!folder) return std::nullopt;
  return platform::join_path(*folder, "news.json");
}

std::optional<NewsItem> read_item(const nlohmann::json& value) {
  NewsItem item;
  const std::pair<const char*, std::string*> members[] = {
      {"id", &item.id},   {"headline", &item.headline}, {"description", &item.description},
      {"url", &item.url}, {"date", &item.date},         {"imageUrl", &item.image_url},
  };
  if (!value.is_object()) return std::nullopt;
  for (auto [name, out] : members) {
    auto it = value.find(name);
    // Each member must be present as a string, but an empty one passes, as news_json writes for a
    // refused link.
    if (it == value.end() || !it->is_string()) return std::nullopt;
    *out = it->get<std::string>();
  }
  return item;
}

}  // namespace

std::vector<NewsItem> read_news_cache() {
  auto path = cache_path();
  auto text = path ? platform::read_file(*path) : platform::Result<std::string>{};
  // A default Result holds an empty string, not an error, so the missing path needs its own test.
  if (!path || !text) return {};
  return parse_news_cache(*text);
}

std::vector<NewsItem> parse_news_cache(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<NewsItem> items;
  for (const auto& value : *parsed) {
    auto item = read_item(value);
    if (!item) return {};
    items.push_back(std::move(*item));
  }
  return items;
}

void write_news_cache(const std::vector<NewsItem>& items) {
  auto folder = made_local_folder();
  if (!folder) return;
  const std::string path = platform::join_path(*folder, "news.json");
  // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
  // would throw here.
  const std::string text = news_json(items).dump(-1, ' ', false, Json::error_handler_t::replace);
  (void)platform::write_file_atomic(path, path + ".tmp", text);
}

}  // namespace corvane
