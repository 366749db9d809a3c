// Links of the form ashgrove://game/{id} that open a game's page.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

struct App;

// The game id a link names, or nothing when the link means nothing to us.
std::optional<std::string> game_of_link(std::string_view url);

// The first link that names a game becomes the pending game; the page hears of
// it at once and the window comes forward. Later links of the same hand-over,
// and links that name nothing, are ignored silently.
void handle_links(App& app, std::span<const std::string> urls);

}  // namespace corvane
