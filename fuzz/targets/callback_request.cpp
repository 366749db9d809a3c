// The request a browser (or anything else on this PC) sends to the loopback
// listener during sign-in.
#include "auth/callback.h"
#include "fuzz/target.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto judged = judge_callback_request(fuzz::as_text(data, size), "st4te");
  fuzz::require(judged.verdict == CallbackVerdict::code || judged.code.empty(),
                "only a code verdict carries a code");
  if (judged.verdict == CallbackVerdict::code) {
    fuzz::require(!judged.code.empty(), "a code verdict carries a code");
  }
  return 0;
}
