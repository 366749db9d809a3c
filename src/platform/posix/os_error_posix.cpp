#include "platform/posix/os_error_posix.h"

#include <cerrno>
#include <cstring>

namespace corvane::platform::posix {

OsError os_error(std::string op, std::string path, int code) {
  return OsError{std::move(op), std::move(path), code, std::strerror(code), code == ENOENT,
                 code == EEXIST};
}

}  // namespace corvane::platform::posix
