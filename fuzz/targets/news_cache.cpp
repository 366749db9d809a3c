// The news cache in the local data folder: read back what an earlier fetch wrote.
#include <nlohmann/json.hpp>

#include "fuzz/target.h"
#include "news/news.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto items = parse_news_cache(fuzz::as_text(data, size));
  (void)news_json(items).dump();
  return 0;
}
