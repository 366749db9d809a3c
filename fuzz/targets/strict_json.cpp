// The strict JSON reader under every reader of files and answers: any bytes
// give a value or a text, and what it accepts reads back the same once written.
#include "common/strict_json.h"

#include <nlohmann/json.hpp>

#include "fuzz/target.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  auto value = parse_json_strict(text);
  auto ordered = parse_ordered_json_strict(text);
  fuzz::require(value.has_value() == ordered.has_value(), "both readers agree");
  if (!value) return 0;
  auto again = parse_json_strict(value->dump());
  fuzz::require(again && *again == *value, "a written value reads back the same");
  return 0;
}
