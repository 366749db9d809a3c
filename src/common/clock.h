// Wall-clock time as the launcher's records keep it.
#pragma once

#include <cstdint>

namespace corvane {

// Now in whole seconds since 1970-01-01 00:00 UTC; 0 for a clock set earlier.
std::uint64_t seconds_since_epoch();

}  // namespace corvane
