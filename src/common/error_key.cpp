/*
 * Joins a key and a cleaned copy of its detail: "error.generic" with "a|b" gives
 * "error.generic|a/b".
 */
#include "common/error_key.h"

#include <algorithm>

#include "common/mask.h"

namespace corvane {

std::string error_with_detail(std::string_view key, std::string_view detail) {
  std::string masked = mask_profile(detail);
  std::ranges::replace(masked, '|', '/');
  std::string joined(key);
  joined += '|';
  joined += masked;
  return joined;
}

}  // namespace corvane
