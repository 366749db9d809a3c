// The notice index of the studio web site, and the items cut from it.
#include <nlohmann/json.hpp>

#include "fuzz/target.h"
#include "news/news.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto notices = parse_notice_index(fuzz::as_text(data, size));
  if (!notices) return 0;
  const auto items = news_items(*notices, "https://www.ashgrove.example");
  fuzz::require(items.size() <= kMaxNewsItems, "at most three items");
  (void)news_json(items).dump();
  return 0;
}
