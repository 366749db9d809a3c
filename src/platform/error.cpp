/*
 * Formats a system error; without a path, "open" and "denied" give "open: denied".
 */
#include "platform/error.h"

namespace corvane::platform {

std::string OsError::text() const {
  std::string out = op;
  if (!path.empty()) out += " " + path;
  return out + ": " + message;
}

}  // namespace corvane::platform
