// The launcher-update feed "latest.json" after its signature held: any bytes
// give an offer, no offer or a text, and an offer is a newer version with an
// installer the launcher may save and start.
#include "fuzz/target.h"
#include "selfupdate/latest.h"

using namespace corvane;
using namespace corvane::selfupdate;

namespace {

constexpr std::string_view kOwnVersion = "1.4.2";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto offer = read_feed(fuzz::as_text(data, size), kOwnVersion);
  if (!offer || !*offer) return 0;
  const Latest& latest = **offer;
  const auto version = parse_version(latest.version);
  fuzz::require(version && *version > *parse_version(kOwnVersion), "an offer is newer");
  fuzz::require(is_installer_name(latest.file), "an offer names a fitting installer");
  fuzz::require(latest.size >= 1 && latest.size <= kMaxInstallerBytes,
                "an offer's size is within the cap");
  fuzz::require(latest.sha256.size() == 64 &&
                    latest.sha256.find_first_not_of("0123456789abcdef") == std::string::npos,
                "an offer's digest is 64 lower-case hexadecimal digits");
  return 0;
}
