// How often the page may be loaded again after its web process died: a page
// that kills its process at every load must not keep the machine busy, so the
// reloads back off and stop after a few in a minute, until the player asks.
#pragma once

#include <chrono>
#include <deque>

namespace corvane {

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kMaxReloads = 3;
  static constexpr std::chrono::seconds kWindow{60};

  struct Decision {
    bool reload = false;                 // false: wait for the player
    std::chrono::milliseconds delay{0};  // before the reload
    int ends_in_window = 0;              // this one included
  };

  // The web process ended at `now`.
  Decision process_ended(Clock::time_point now);

  // The player asked for the page again: the count starts afresh.
  void reset() { ends_.clear(); }

 private:
  std::deque<Clock::time_point> ends_;
};

}  // namespace corvane
