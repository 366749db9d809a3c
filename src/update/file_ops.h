// Every change the folder transactions make on the disk (moves, deletions,
// new folders, the journal and the markers) passes through here, so that
// renames are made durable in one place and a development build can stop or
// fail any one of them by its number, as a power cut or a failing disk would.
// None of them follows a link.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/error.h"
#include "platform/open_folder.h"

namespace corvane::update::file_ops {

using platform::Result;

// Folders whose names changed, each to be flushed once for a whole step of
// moves rather than twice per move. The step's renames last only once
// flush() has succeeded: call it before anything that relies on them (the
// journal's next state, deleting a folder they emptied).
class FolderFlushes {
 public:
  struct Failure {
    std::string during;  // the first change noted for the folder that failed
    platform::OsError error;
  };

  void note(std::string folder, const std::string& during);

  // Flushes every folder noted since the last call, first noted first (a new
  // folder's parent before the folder), and forgets them.
  std::expected<void, Failure> flush();

 private:
  std::vector<std::pair<std::string, std::string>> pending_;  // folder, during
  std::unordered_set<std::string> noted_;
};

// Renames within one volume, never replacing what is at `to`, then flushes
// both folders' names to the disk, or leaves them to `later`.
Result<void> move(const std::string& from, const std::string& to, FolderFlushes* later = nullptr);

// Creates the folder `path` and its missing parents inside `root` (and
// `root` with its own missing parents), each level reached without
// following a link, so that a link put in place of a folder after a check
// fails the call. Every new folder's parent is flushed (or left to `later`,
// noted for `during`, by default the new folder), so that a power cut cannot
// take a folder away together with what is later moved into it.
Result<void> create_folders(const std::string& root, const std::string& path,
                            FolderFlushes* later = nullptr, const std::string& during = {});

// The same changes relative to an open folder (see platform/open_folder.h),
// each named by the folder and a name in it: what the engine looked at is
// what it changes, whatever has happened to the path above meanwhile.

// Renames within one volume, never replacing what is at `to_name`, then
// flushes both folders' names to the disk, or leaves them to `later`.
Result<void> move_at(const platform::OpenFolder& from, std::string_view from_name,
                     const platform::OpenFolder& to, std::string_view to_name,
                     FolderFlushes* later = nullptr);

// Creates the folder `name` and flushes the parent's names (or leaves that
// to `later`, noted for `during`, by default the new folder).
Result<void> create_folder_at(const platform::OpenFolder& parent, std::string_view name,
                              FolderFlushes* later = nullptr, const std::string& during = {});

Result<void> remove_file_at(const platform::OpenFolder& folder, std::string_view name);
// As remove_game_file, relative to the folder.
Result<void> remove_game_file_at(const platform::OpenFolder& folder, std::string_view name);
Result<void> remove_empty_folder_at(const platform::OpenFolder& folder, std::string_view name);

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
// links are removed, never entered. Stops at the first failure. Only for the
// launcher's own folders: it deletes files.
Result<void> remove_tree(const std::string& path);

// Replaces `target` through `temp` so that a reader sees the old bytes or the
// new ones, never a mix.
Result<void> write_atomic(const std::string& target, const std::string& temp,
                          std::string_view bytes);

// Creates or empties the file, writes `bytes` and makes them durable, with
// the new file's name: for small records such as markers.
Result<void> write_small(const std::string& path, std::string_view bytes);

// Fault injection, development builds only. The variable CORVANE_FAULT holds
// "stop:K" (the process ends on the spot at the K-th operation, before it
// happens), "cut:K" (as stop, but first every change not yet made durable is
// thrown away, as a power cut may: see power_cut.h), "cut-new-names:K" and
// "cut-all-names:K" (as cut, where the file system had written every new
// name, or every change of a name, on its own), "fail:K" (the K-th
// operation fails with an I/O error), "fail-from:K" (it and every later one
// fail) or "pause:K" (before the K-th operation the process writes the file
// named by CORVANE_FAULT_GATE and waits until it is removed, so that another
// process can act meanwhile). Operations are moves, deletions, new folders
// and writes, and under a cut plan flushes too, counted from the start or
// the last reload. Release builds neither read the variables nor count.
inline constexpr const char* kFaultVariable = "CORVANE_FAULT";
inline constexpr const char* kGateVariable = "CORVANE_FAULT_GATE";
inline constexpr int kStopExitCode = 86;

// Reads the variable again and starts counting from zero.
void reload_faults();

// Development builds only: `hook` runs before every operation the fault
// plan lets through, with the operation's name and path, so that a test can
// change the folder at that very step (put a link where a folder was looked
// at, say). An empty hook removes it. Release builds never call it.
using OperationHook = std::function<void(std::string_view op, const std::string& path)>;
void set_operation_hook(OperationHook hook);

// How many operations ran (or were stopped or failed) since the last reload.
std::uint64_t operations_counted();

}  // namespace corvane::update::file_ops
