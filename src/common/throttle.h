#pragma once

#include <atomic>
#include <cstdint>

namespace corvane {

// The download-rate limit in bytes per second; 0 means none. Downloads read it
// for every piece of body, so a change applies at once.
struct Throttle {
  std::atomic<std::uint64_t> bytes_per_second{0};
};

}  // namespace corvane
