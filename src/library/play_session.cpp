/*
 * Measures how long a game has run and adds it to the time-played file in pieces. Each record
 * covers the stretch since the last one and moves the mark forward. Open sessions are also listed
 * through weak pointers, so that a launcher about to end can record them all without keeping
 * finished ones alive.
 */
#include "library/play_session.h"

#include <algorithm>
#include <vector>

#include "common/clock.h"
#include "log/log.h"

namespace corvane {
namespace {

// The sessions not yet closed. Never destroyed, so that a monitor thread that
// ends while the process exits never meets a destroyed lock.
struct OpenSessions {
  std::mutex lock;
  std::vector<std::weak_ptr<PlaySession>> sessions;
};

OpenSessions& open_sessions() {
  static auto* open = new OpenSessions;
  return *open;
}

void forget_ended() {
  auto& open = open_sessions();
  std::lock_guard hold(open.lock);
  std::erase_if(open.sessions, [](const auto& session) { return session.expired(); });
}

}  // namespace

std::shared_ptr<PlaySession> PlaySession::open(std::string variant, Clock::time_point start) {
  auto session = std::make_shared<PlaySession>(std::move(variant), start);
  // Called before the lock is taken below, because it takes the same non-recursive lock itself.
  forget_ended();
  auto& open = open_sessions();
  std::lock_guard hold(open.lock);
  open.sessions.push_back(session);
  return session;
}

// Needs `lock_` held by the caller. Records 5000 ms and then 8000 ms after the start write pieces
// of 5000 and 3000.
std::optional<PlayedTimes> PlaySession::record_locked() {
  const auto now = Clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - counted_until_);
  counted_until_ = now;
  const PlayedPiece piece{variant_,
                          static_cast<std::uint64_t>(std::max<std::int64_t>(ms.count(), 0)),
                          seconds_since_epoch()};
  auto times = add_played({&piece, 1});
  if (!times) {
    log::warn(log::target::library,
              "time played of " + variant_ + " not recorded: " + times.error());
    return std::nullopt;
  }
  return std::move(*times);
}

std::optional<PlayedTimes> PlaySession::close() {
  std::lock_guard hold(lock_);
  if (closed_) return std::nullopt;
  // Set before recording, so a second close adds nothing.
  closed_ = true;
  return record_locked();
}

void PlaySession::record_so_far() {
  std::lock_guard hold(lock_);
  if (!closed_) record_locked();
}

void record_running_sessions() {
  // Collected first and recorded after the list's lock is released, so file writes do not hold up
  // a session being opened.
  std::vector<std::shared_ptr<PlaySession>> running;
  {
    auto& open = open_sessions();
    std::lock_guard hold(open.lock);
    for (const auto& session : open.sessions) {
      if (auto alive = session.lock()) running.push_back(std::move(alive));
    }
  }
  for (const auto& session : running) session->record_so_far();
}

}  // namespace corvane
