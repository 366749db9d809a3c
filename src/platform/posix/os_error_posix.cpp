/*
 * Builds an OsError from an errno value: strerror supplies the text, and ENOENT and EEXIST set the
 * not_found and already_exists flags.
 */
#include "platform/posix/os_error_posix.h"

#include <cerrno>
#include <cstring>

namespace corvane::platform::posix {

OsError os_error(std::string op, std::string path, int code) {
  return OsError{.op = std::move(op),
                 .path = std::move(path),
                 .code = code,
                 .message = std::strerror(code),
                 .not_found = code == ENOENT,
                 .already_exists = code == EEXIST};
}

}  // namespace corvane::platform::posix
