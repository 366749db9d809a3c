/*
 * Picks links out of program arguments, reads the game id from them and passes the first usable
 * one to the page. Arguments are chosen by their scheme alone; the full form is judged only when a
 * link is handled. The id is stored as the pending game before the event goes out.
 */
#include "deeplink/deep_link.h"

#include <algorithm>
#include <cctype>

#include "common/events.h"
#include "common/text.h"
#include "desktop/shell.h"

namespace corvane {
namespace {

constexpr std::string_view kPrefix = "ashgrove://";
constexpr std::string_view kHost = "game";
constexpr std::size_t kMaxIdLength = 64;

// An id has 1 to 64 characters from a-z, 0-9 and "-". Upper case and percent escapes are refused,
// not converted.
bool is_game_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  return std::ranges::all_of(
      id, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// The scheme's case is not ours to judge here: a link with another case is
// handed on, and found meaningless there.
bool has_link_scheme(std::string_view argument) {
  constexpr std::string_view scheme = "ashgrove:";
  return argument.size() >= scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), argument.begin(), [](char ours, char theirs) {
           // std::tolower is undefined for negative values, hence the cast of a char that may be
           // signed.
           return ours == std::tolower(static_cast<unsigned char>(theirs));
         });
}

}  // namespace

std::optional<std::string> game_of_link(std::string_view url) {
  if (!url.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = url.substr(kPrefix.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto path_start = rest.find('/');
  if (rest.substr(0, path_start) != kHost || path_start == std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<std::string_view> id;
  std::string_view path = rest.substr(path_start);
  // Empty segments are skipped, so "/abc/" and "//abc" both name abc, while "/abc/def" is refused.
  // Each round leaves the path empty or starting at a slash, which the first step relies on.
  while (!path.empty()) {
    path.remove_prefix(1);  // the "/" before the segment
    const auto segment = path.substr(0, path.find('/'));
    path.remove_prefix(segment.size());
    if (segment.empty()) continue;
    if (id) return std::nullopt;  // a second segment: not a game's page
    id = segment;
  }
  if (!id || !is_game_id(*id)) return std::nullopt;
  return std::string(*id);
}

std::expected<std::vector<std::string>, std::string> links_in_arguments(
    std::span<const std::string> arguments) {
  std::vector<std::string> links;
  for (const auto& argument : arguments) {
    if (!has_link_scheme(argument)) continue;
    // One unreadable link fails the whole call, but other arguments may hold any bytes.
    if (!is_utf8(argument)) return std::unexpected("a link argument is not UTF-8 text");
    links.push_back(argument);
  }
  return links;
}

void handle_links(PendingGame& pending, EventSink& events, Shell& shell,
                  std::span<const std::string> urls) {
  for (const auto& url : urls) {
    auto game = game_of_link(url);
    if (!game) continue;
    {
      // The lock covers only the assignment and is released before the event and the focus call,
      // so neither runs while holding it.
      std::lock_guard hold(pending.lock);
      pending.game = *game;
    }
    events.emit(event::open_game, Json(*game));
    shell.focus_main_window();
    return;
  }
}

}  // namespace corvane
