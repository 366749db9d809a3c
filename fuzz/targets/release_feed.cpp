// The public release feed from the studio web site.
#include "install/release_feed.h"

#include <nlohmann/json.hpp>

#include "fuzz/target.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto feed = parse_release_feed(fuzz::as_text(data, size));
  if (!feed) return 0;
  // What reaches the page is written as JSON: every text in it must be writable.
  (void)release_feed_json(*feed).dump();
  return 0;
}
