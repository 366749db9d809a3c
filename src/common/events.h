// Events pushed from the core to the page (or, headless, to standard error).
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace corvane {

using Json = nlohmann::ordered_json;

namespace event {
inline constexpr std::string_view job_progress = "job-progress";
inline constexpr std::string_view launcher_update_progress = "launcher-update-progress";
inline constexpr std::string_view game_exited = "game-exited";
inline constexpr std::string_view open_game = "open-game";
inline constexpr std::string_view time_played_changed = "time-played-changed";
}  // namespace event

class EventSink {
 public:
  virtual ~EventSink() = default;
  // May be called from any thread.
  virtual void emit(std::string_view name, const Json& payload) = 0;
};

}  // namespace corvane
