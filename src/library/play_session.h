// One started game's time in play, added to the time-played file when the
// game ends, or earlier, up to the moment the launcher itself ends.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "library/played.h"

namespace corvane {

class PlaySession {
 public:
  using Clock = std::chrono::steady_clock;

  // Open from `start` (taken right after the game's process started) until `close`.
  static std::shared_ptr<PlaySession> open(std::string variant, Clock::time_point start);

  // Adds the time since the last record and ends the session. Answers the
  // times now in the file; none when the session had ended already or the
  // file could not be written (logged).
  std::optional<PlayedTimes> close();

  // Adds the time since the last record, and counts from now on.
  void record_so_far();

  PlaySession(std::string variant, Clock::time_point start)
      : variant_(std::move(variant)), counted_until_(start) {}

 private:
  // Held while a piece is measured and written, so that the game's end and
  // the launcher's end never count the same stretch twice.
  std::mutex lock_;
  std::string variant_;
  Clock::time_point counted_until_;
  bool closed_ = false;

  std::optional<PlayedTimes> record_locked();
};

// For a launcher about to end while games it started still run: their time up
// to now is recorded. A game that ends afterwards, before the process does,
// adds only what came after.
void record_running_sessions();

}  // namespace corvane
