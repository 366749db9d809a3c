// Keeping a damaged file of the launcher's own for the player or support to
// look at, out of the way of the fresh file that replaces it.
#pragma once

#include <expected>
#include <string>

namespace corvane {

// Moves the file at `path` to "{stem}.broken-{seconds}.json" in its folder,
// never over an earlier broken copy: a second one in the same second gets a
// counter. Answers the name it was kept as, or the failure's text (profile
// masked) when it could not be moved; then it stays where it is.
std::expected<std::string, std::string> keep_broken_file(const std::string& path,
                                                         const std::string& stem);

}  // namespace corvane
