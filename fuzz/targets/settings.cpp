// "settings.json": any bytes give settings or a text, and settings that were
// read are written and read again unchanged.
#include "fuzz/target.h"
#include "settings/settings_file.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto settings = parse_settings(fuzz::as_text(data, size));
  if (!settings) return 0;
  auto written = serialize_settings(*settings);
  fuzz::require(written.has_value(), "read settings can be written");
  auto again = parse_settings(*written);
  fuzz::require(again && *again == *settings, "written settings read back the same");
  return 0;
}
