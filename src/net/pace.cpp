/*
 * Holds a body to a byte rate by comparing the time its bytes should have taken with the time
 * since construction.
 */
#include "net/pace.h"

#include <thread>

namespace corvane::net {

Pacer::Pacer(const Throttle* throttle)
    : throttle_(throttle), began_(std::chrono::steady_clock::now()) {}

std::chrono::nanoseconds Pacer::due(std::uint64_t body_bytes) const {
  if (throttle_ == nullptr) return {};
  const std::uint64_t limit = throttle_->bytes_per_second.load(std::memory_order_relaxed);
  if (limit == 0) return {};
  // At a limit of 1000, 5000 bytes should take 5 s; if 3 s have passed, the wait is 2 s.
  const auto should_take =
      std::chrono::duration<double>(static_cast<double>(body_bytes) / static_cast<double>(limit));
  const auto took = std::chrono::steady_clock::now() - began_;
  const auto ahead = std::chrono::duration_cast<std::chrono::nanoseconds>(should_take - took);
  return ahead.count() > 0 ? ahead : std::chrono::nanoseconds{};
}

void Pacer::after(std::uint64_t body_bytes) {
  const auto wait = due(body_bytes);
  if (wait.count() > 0) std::this_thread::sleep_for(wait);
}

}  // namespace corvane::net
