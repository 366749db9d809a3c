// A Minisign public key file: the publisher key comes in this form.
#include "fuzz/target.h"
#include "signature/signature.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto key = signature::parse_public_key(fuzz::as_text(data, size));
  fuzz::require(key || !key.error().empty(), "a refused key says why");
  return 0;
}
