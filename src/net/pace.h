// The download rate limit, applied by sleeping between pieces of body. The
// client itself never throttles: a caller that wants a limit makes a `Pacer`
// when the body begins (in `Request::on_head`) and calls `after` from its
// `Request::on_piece`, so the limit is read again for every piece.
#pragma once

#include <chrono>
#include <cstdint>

#include "common/throttle.h"

namespace corvane::net {

class Pacer {
 public:
  // `throttle` may be null: no limit.
  explicit Pacer(const Throttle* throttle);

  // `body_bytes` is the body received so far. Sleeps for as long as the body
  // is ahead of the limit: the time it should have taken, less the time since
  // the Pacer was made.
  void after(std::uint64_t body_bytes);

  // The sleep `after` would make, without sleeping.
  std::chrono::nanoseconds due(std::uint64_t body_bytes) const;

 private:
  const Throttle* throttle_;
  std::chrono::steady_clock::time_point began_;
};

}  // namespace corvane::net
