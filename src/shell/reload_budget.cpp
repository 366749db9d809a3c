#include "shell/reload_budget.h"

namespace corvane {

ReloadBudget::Decision ReloadBudget::process_ended(Clock::time_point now) {
  while (!ends_.empty() && now - ends_.front() >= kWindow) ends_.pop_front();
  ends_.push_back(now);
  const int count = static_cast<int>(ends_.size());
  if (count > kMaxReloads) return {false, {}, count};
  // A quarter of a second, then a second, then four.
  std::chrono::milliseconds delay{250};
  for (int i = 1; i < count; ++i) delay *= 4;
  return {true, delay, count};
}

}  // namespace corvane
