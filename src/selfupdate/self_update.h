// The three commands of the launcher's self-update: check the feed and answer
// the offer, download the installer ahead of time, and start it and close.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "common/events.h"

namespace corvane {

struct App;

namespace selfupdate {

// Null, or {"version", "automatic"}. Never fails: a failed check is logged
// and the earlier offer answered. `now` is in seconds since 1970.
Json launcher_update(App& app, std::uint64_t now);
Json launcher_update(App& app);

// Error keys on failure.
std::expected<void, std::string> prepare_launcher_update(App& app);

// On success the installer runs and the launcher ends half a second later.
std::expected<void, std::string> install_launcher_update(App& app, bool automatic);

}  // namespace selfupdate
}  // namespace corvane
