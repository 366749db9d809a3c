// The record of the last launcher installer started, "attempt.json": any
// bytes give a record or none, and a record that was read is written and read
// again unchanged.
#include "fuzz/target.h"
#include "selfupdate/attempt.h"

using namespace corvane;
using namespace corvane::selfupdate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto attempt = parse_attempt(fuzz::as_text(data, size));
  if (!attempt) return 0;
  auto again = parse_attempt(attempt_json(*attempt));
  fuzz::require(again && again->version == attempt->version && again->at == attempt->at,
                "a written attempt reads back the same");
  // The window is symmetric around the attempt, with no overflow at the ends.
  fuzz::require(!offer_is_automatic(attempt, attempt->version, attempt->at),
                "the attempt's own moment is within its window");
  return 0;
}
