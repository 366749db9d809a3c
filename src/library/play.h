// Starting a game the launcher knows, straight from its folder, and following
// its process until it exits.
#pragma once

#include <expected>
#include <string>

namespace corvane {

class EventSink;
class Guard;

// Answers once the game has started; a monitor thread then waits for the game,
// logs how long it ran, deals with the previous version's backup and emits
// "game-exited". `guard` and `events` must outlive the game's threads (see
// `wait_for_started_games`).
std::expected<void, std::string> play_game(Guard& guard, EventSink& events, const std::string& dir);

// Blocks until the threads of every game started by this process have ended.
// The window launcher never calls it (a game outlives the launcher); the
// headless call does, so that its events and log lines are all written before
// the process ends.
void wait_for_started_games();

}  // namespace corvane
