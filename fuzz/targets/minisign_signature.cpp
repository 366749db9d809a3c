// A Minisign signature file, decoded and then checked against a fixed key and
// document, as every signed download is.
#include "fuzz/target.h"
#include "signature/signature.h"

using namespace corvane;

namespace {

constexpr std::string_view kKey =
    "untrusted comment: minisign public key\n"
    "RWS7WAPy/6Hj3TV1fegpAOXH/cRJZamwVY+4fQoBcHuUeIXYAONA92N+\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto key = signature::parse_public_key(kKey);
  fuzz::require(key.has_value(), "the fixed key reads");
  auto decoded = signature::decode_signature(fuzz::as_text(data, size));
  if (!decoded) return 0;
  auto verified = signature::verify_signed("{}", *decoded, *key);
  fuzz::require(verified || !verified.error().empty(), "a failed check says why");
  return 0;
}
