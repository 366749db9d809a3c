// The three commands of the launcher's self-update: check the feed and answer
// the offer, download the installer ahead of time, and start it and close.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/events.h"
#include "selfupdate/latest.h"

namespace corvane {

class Shell;

namespace selfupdate {

// The launcher update on offer: the newer feed of the last successful check.
struct Offered {
  std::mutex lock;
  std::optional<Latest> latest;
};

// Null, or {"version", "automatic"}. Never fails: a failed check is logged
// and the earlier offer answered. `now` is in seconds since 1970.
Json launcher_update(Offered& offered, std::uint64_t now);
Json launcher_update(Offered& offered);

// Error keys on failure.
std::expected<void, std::string> prepare_launcher_update(Offered& offered, EventSink& events);

// On success the installer runs and `shell` ends the launcher half a second
// later. Refused while `busy` answers true: a game job runs or a game folder
// is claimed, and closing the launcher would cut it short.
std::expected<void, std::string> install_launcher_update(Offered& offered, EventSink& events,
                                                         Shell& shell,
                                                         const std::function<bool()>& busy,
                                                         bool automatic);

}  // namespace selfupdate
}  // namespace corvane
