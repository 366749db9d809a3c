// Undoing a swap from its journal, whatever state it reached: a swap that
// failed half-way, a change cut short by a crash, or the player's wish to go
// back to the previous version. Every step looks where each file is, so a
// restore cut short itself can simply run again.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "update/journal.h"
#include "update/update_error.h"

namespace corvane::update {

// The journal as it was read after a successful restore; nothing when there
// was no journal. The caller holds the folder's guard.
std::expected<std::optional<Journal>, UpdateError> restore_from_backup(
    const std::string& game_folder);

// Restores only when the journal says a change was cut short ("swapping" or
// "restoring"); nothing otherwise.
std::expected<std::optional<Journal>, UpdateError> finish_interrupted(
    const std::string& game_folder);

// The journal cannot be read, or a change was cut short.
bool needs_recovery(const std::string& game_folder);

}  // namespace corvane::update
