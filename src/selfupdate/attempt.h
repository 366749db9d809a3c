// The record of the last installer started, which keeps a failing installer
// from being started by itself again and again.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::selfupdate {

inline constexpr std::string_view kAttemptFile = "attempt.json";

// Within this many seconds of an attempt of the same version, in either
// direction, the update is offered only as a button.
inline constexpr std::uint64_t kAttemptWindowSeconds = 86'399;

struct Attempt {
  std::string version;
  std::uint64_t at = 0;  // whole seconds since 1970-01-01 00:00 UTC
};

// Compact JSON, "version" then "at".
std::string attempt_json(const Attempt& attempt);

// None for anything that is not such a record.
std::optional<Attempt> parse_attempt(std::string_view text);

// False when the attempt names `version` and lies within the window of `now`.
bool offer_is_automatic(const std::optional<Attempt>& attempt, std::string_view version,
                        std::uint64_t now);

// The record in the update folder; none when the folder, the file or a
// readable record is missing.
std::optional<Attempt> read_attempt(const std::string& update_folder);

// Written directly: losing it only lets the next start try again.
std::expected<void, std::string> write_attempt(const std::string& update_folder,
                                               const Attempt& attempt);

}  // namespace corvane::selfupdate
