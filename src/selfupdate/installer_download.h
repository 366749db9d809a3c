// Bringing the offered installer into the update folder: reused when it is
// already there and matches the feed, otherwise downloaded beside its final
// name and renamed only once its size and SHA-256 match.
#pragma once

#include <expected>
#include <string>

#include "common/events.h"
#include "selfupdate/latest.h"

namespace corvane::selfupdate {

// The installer's path, or an error key: "error.selfUpdate.damaged" when the
// bytes do not match the feed, "error.selfUpdate.failed|{text}" for any other
// failure. Emits "launcher-update-progress" at most once per whole percent.
std::expected<std::string, std::string> fetch_installer(const Latest& offer, EventSink& events);

}  // namespace corvane::selfupdate
