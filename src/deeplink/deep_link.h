// Links of the form ashgrove://game/{id} that open a game's page.
#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class EventSink;
class Shell;

// The game a deep link asked for, until the page takes it.
struct PendingGame {
  std::mutex lock;
  std::optional<std::string> game;
};

// The game id a link names, or nothing when the link means nothing to us.
std::optional<std::string> game_of_link(std::string_view url);

// The arguments of a start or a hand-over that carry an ashgrove link, in
// order; fails when one cannot be read as text.
std::expected<std::vector<std::string>, std::string> links_in_arguments(
    std::span<const std::string> arguments);

// The first link that names a game becomes the pending game; the page hears of
// it at once and the window comes forward. Later links of the same hand-over,
// and links that name nothing, are ignored silently.
void handle_links(PendingGame& pending, EventSink& events, Shell& shell,
                  std::span<const std::string> urls);

}  // namespace corvane
