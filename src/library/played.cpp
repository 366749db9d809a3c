#include "library/played.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

#include "common/broken_file.h"
#include "common/change_lock.h"
#include "common/launcher_folders.h"
#include "common/mask.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/path.h"

namespace corvane {
namespace {

std::expected<std::string, std::string> played_path() {
  auto folder = made_data_folder();
  if (!folder) return std::unexpected(folder.error());
  return platform::join_path(*folder, "played.json");
}

// Two games, in this launcher or in two of them, may end at the same moment;
// each adds its session under the change lock, so neither is lost.
std::mutex& change_mutex() {
  static std::mutex lock;
  return lock;
}

// None for a missing file.
std::expected<std::optional<std::string>, std::string> read_text(const std::string& path) {
  auto text = platform::read_file(path);
  if (!text && text.error().not_found) return std::optional<std::string>{};
  if (!text) return std::unexpected(mask_profile(text.error().text()));
  return std::move(*text);
}

void log_skipped(const std::vector<std::string>& skipped) {
  for (const auto& variant : skipped) {
    log::warn(log::target::library,
              "time played of " + variant + " was unreadable; it starts over");
  }
}

// Under the change lock, so that the damaged bytes read here are the very
// ones moved aside.
std::expected<PlayedTimes, std::string> read_holding_lock(const std::string& path) {
  auto text = read_text(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return PlayedTimes{};
  auto read = parse_played(**text);
  if (!read) {
    auto kept = keep_broken_file(path, "played");
    log::warn(log::target::library,
              "time played file was unreadable (" + read.error() + "); " +
                  (kept ? "kept as " + *kept : "it could not be moved aside: " + kept.error()));
    // Left in place, it would be read as damaged again and lose every later session.
    if (!kept) return std::unexpected(kept.error());
    return PlayedTimes{};
  }
  log_skipped(read->skipped);
  return std::move(read->times);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

void add_pieces(PlayedTimes& times, std::span<const PlayedPiece> pieces) {
  for (const auto& piece : pieces) {
    auto& time = times[piece.variant];
    time.played_ms = saturating_add(time.played_ms, piece.ms);
    time.last_played = std::max(time.last_played, piece.at);
  }
}

}  // namespace

std::expected<PlayedTimes, std::string> add_played(std::span<const PlayedPiece> pieces) {
  auto path = played_path();
  if (!path) return std::unexpected(path.error());
  auto hold = take_change_lock(change_mutex(), *path);
  if (!hold) return std::unexpected(hold.error());
  auto times = read_holding_lock(*path);
  if (!times) return std::unexpected(times.error());
  add_pieces(*times, pieces);
  auto written = platform::write_file_atomic(*path, *path + ".tmp", serialize_played(*times));
  if (!written) return std::unexpected(mask_profile(written.error().text()));
  return times;
}

PlayedTimes read_played() {
  auto path = played_path();
  auto text = path ? read_text(*path) : std::unexpected(path.error());
  if (!text) {
    log::warn(log::target::library, "time played unreadable: " + text.error());
    return {};
  }
  if (!*text) return {};
  auto read = parse_played(**text);
  return read ? std::move(read->times) : PlayedTimes{};
}

}  // namespace corvane
