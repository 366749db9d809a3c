// The one place where errno becomes an OsError on POSIX.
#pragma once

#include <string>

#include "platform/error.h"

namespace corvane::platform::posix {

OsError os_error(std::string op, std::string path, int code);

}  // namespace corvane::platform::posix
