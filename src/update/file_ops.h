// Every change the folder transactions make on the disk (moves, deletions,
// new folders, the journal and the markers) passes through here, so that
// renames are made durable in one place and a development build can stop or
// fail any one of them by its number, as a power cut or a failing disk would.
// None of them follows a link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace corvane::update::file_ops {

using platform::Result;

// Renames within one volume, never replacing what is at `to`, then flushes
// both folders' names to the disk.
Result<void> move(const std::string& from, const std::string& to);

// Creates the folder and any missing parents.
Result<void> create_folders(const std::string& path);

// Removes a file or a link itself.
Result<void> remove_file(const std::string& path);

// Removes a file the game brought. Windows refuses to delete a read-only
// file; the attribute came with the game, so it is cleared and the deletion
// tried again. Elsewhere deleting never depends on it.
Result<void> remove_game_file(const std::string& path);

Result<void> remove_empty_folder(const std::string& path);

// Clears the read-only attribute (on POSIX: gives the owner write permission).
Result<void> clear_read_only(const std::string& path);

// Removes the folder with everything below it, each entry in its own step;
// links are removed, never entered. Stops at the first failure.
Result<void> remove_tree(const std::string& path);

// Replaces `target` through `temp` so that a reader sees the old bytes or the
// new ones, never a mix.
Result<void> write_atomic(const std::string& target, const std::string& temp,
                          std::string_view bytes);

// Creates or empties the file and writes `bytes`: for records whose loss a
// reader tolerates.
Result<void> write_small(const std::string& path, std::string_view bytes);

// Fault injection, development builds only. The variable CORVANE_FAULT holds
// "stop:K" (the process ends on the spot at the K-th operation, before it
// happens), "fail:K" (the K-th operation fails with an I/O error) or
// "fail-from:K" (it and every later one fail). Operations are counted from the
// last reload. Release builds neither read the variable nor count.
inline constexpr const char* kFaultVariable = "CORVANE_FAULT";
inline constexpr int kStopExitCode = 86;

// Reads the variable again and starts counting from zero.
void reload_faults();

// How many operations ran (or were stopped or failed) since the last reload.
std::uint64_t operations_counted();

}  // namespace corvane::update::file_ops
