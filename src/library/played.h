// Time played: per game, how long the launcher has seen it run and when it
// last ran, in "played.json" beside the settings. Like the settings, nothing
// is kept in memory: every reader reads the file, every change reads, adds
// and writes it whole under a lock that other launcher processes respect too.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/events.h"

namespace corvane {

struct PlayedTime {
  std::uint64_t played_ms = 0;
  std::uint64_t last_played = 0;  // seconds since 1970-01-01 UTC

  bool operator==(const PlayedTime&) const = default;
};

// Keyed by the game's variant (the build information's product), which is
// what names a game across its folders and editions.
using PlayedTimes = std::map<std::string, PlayedTime>;

// What a file held that could be read. `skipped` names the games whose entry
// was damaged; they start over.
struct ReadPlayed {
  PlayedTimes times;
  std::vector<std::string> skipped;
};

// A document that is not a JSON object, or whose "games" is not an object,
// cannot be read at all: its description.
std::expected<ReadPlayed, std::string> parse_played(std::string_view text);
std::string serialize_played(const PlayedTimes& times);

// A piece of one game's play: `ms` more, ended at `at` (seconds since 1970).
struct PlayedPiece {
  std::string variant;
  std::uint64_t ms = 0;
  std::uint64_t at = 0;
};

// Adds the pieces to the file: the totals grow, the last-played times move
// forward. A damaged file is moved aside as "played.broken-{seconds}.json"
// and what could be read from it is kept. Answers the times now in the file,
// or why nothing was written (an unreadable file is never overwritten).
std::expected<PlayedTimes, std::string> add_played(std::span<const PlayedPiece> pieces);

// What the file holds now; nothing for a missing file, what can be read for a
// damaged one (it is set aside by the next change).
PlayedTimes read_played();

// The page's record: [{"variant", "playedMs", "lastPlayed"}], by variant.
Json played_json(const PlayedTimes& times);

}  // namespace corvane
