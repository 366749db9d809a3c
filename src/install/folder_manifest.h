// The manifest of the release a game folder holds: the kept copy when there
// is one, so that checking a folder needs no network; otherwise the members
// area's, which is then kept.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "auth/auth_state.h"
#include "install/prepared.h"
#include "update/manifest.h"

namespace corvane {

// Fails with an error key: the plan's, "error.repair.unavailable" when the
// members area has no manifest of that release or sends another's, or the
// update error keys of the fetch.
std::expected<std::shared_ptr<const update::GameManifest>, std::string> manifest_for_folder(
    AuthState& auth, const InstalledRelease& release);

}  // namespace corvane
