// The status line of a server's answer, read by both HTTP backends.
#include "fuzz/target.h"
#include "net/status.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto status = net::parse_status_line(fuzz::as_text(data, size))) {
    fuzz::require(status->code >= 100 && status->code <= 999, "a status code has three digits");
  }
  return 0;
}
