// What a small helper program prints, for answers the desktop keeps behind
// a program of its own (such as where the user's desktop folder is).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform::posix {

// The standard output of `program` (looked up in PATH) run with `args`, when
// it exits with 0 within `limit` and prints at most 64 KiB. Its input is
// empty and its errors go nowhere; a program that overstays is killed.
std::optional<std::string> program_output(const std::string& program,
                                          const std::vector<std::string>& args,
                                          std::chrono::milliseconds limit);

}  // namespace corvane::platform::posix
