// What the POSIX backend's path calls and its open folders share: an entry's
// metadata from what stat answered, and the names of an opened folder.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"

namespace corvane::platform::posix {

Metadata metadata_of(const struct stat& info);

// The names in the opened folder; the descriptor is closed in every case.
Result<std::vector<std::string>> names_in(int fd, const std::string& path);

}  // namespace corvane::platform::posix
