// An event sink that keeps what the core emitted, for tests to read back.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/events.h"

namespace corvane::test {

class RecordingEvents final : public EventSink {
 public:
  using Event = std::pair<std::string, Json>;

  void emit(std::string_view name, const Json& payload) override {
    std::lock_guard hold(lock_);
    events_.emplace_back(std::string(name), payload);
  }
  // Everything emitted so far.
  std::vector<Event> events() {
    std::lock_guard hold(lock_);
    return events_;
  }
  // Everything emitted since the last take.
  std::vector<Event> take() {
    std::lock_guard hold(lock_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex lock_;
  std::vector<Event> events_;
};

}  // namespace corvane::test
