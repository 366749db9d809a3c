// The launcher's own folders beside a game folder ("{name}.update" for
// staging, "{name}.backup" for the backup), proven to be ours by the marker
// "corvane.json" before anything in them is moved or deleted; and the two
// rules every file operation of an update obeys: never through a link or
// junction, never outside the folder it works in.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/files.h"
#include "update/update_error.h"

namespace corvane::update {

enum class Purpose { Staging, Backup };

inline constexpr std::string_view kMarkerName = "corvane.json";

// The game folder with its last component replaced by "{name}.update" or
// "{name}.backup".
std::string sibling_folder(std::string_view game_folder, Purpose purpose);

// The last component of a path as text (empty when there is none).
std::string last_component(std::string_view path);

// True when the path's own metadata shows a link or junction; false when it
// does not exist or cannot be read.
bool is_link(const std::string& path);

// A folder read without following links: not a link or junction, not a file.
bool is_plain_folder(const std::string& path);

// The sibling is a plain folder holding a marker for exactly this game folder
// and purpose. Every failure counts as "not ours".
bool marker_is_valid(std::string_view game_folder, Purpose purpose);

// The marker's text names exactly this game folder's name and purpose.
bool marker_matches(std::string_view text, std::string_view game_name, Purpose purpose);

// The marker text for the game folder's name, as written.
std::string marker_text(std::string_view game_name, Purpose purpose);

// Writes the marker into the existing sibling folder; the error's text.
std::expected<void, std::string> write_marker(std::string_view game_folder, Purpose purpose);

// The game folder, its staging and its backup folder: the first that is a
// link or junction is InTheWay. Paths that do not exist pass.
std::expected<void, UpdateError> check_no_links(std::string_view game_folder);

// The plain files below `root`, relative, "/"-separated, in reading order;
// none when anything cannot be read or any entry is a link or junction.
std::optional<std::vector<std::string>> list_files(const std::string& root);

// True when the folder at `folder` holds, at any depth, plain files only,
// each of whose paths (`prefix`, "/", its path below the folder) has its fold
// key in `keys`, and no folder without such a file below it. So an empty
// folder, or one holding an empty folder, is never given up: nothing records
// an empty folder, so a change that removed one could not bring it back.
bool holds_only(const std::string& folder, std::string_view prefix,
                const std::unordered_set<std::string>& keys);

// Creates, accepts or adopts the sibling folder. `allowed` holds the fold
// keys of the paths the running update may have staged.
std::expected<void, UpdateError> claim_folder(std::string_view game_folder, Purpose purpose,
                                              const std::unordered_set<std::string>& allowed);
std::expected<void, UpdateError> claim_backup(std::string_view game_folder);

// `path` below `root` as a "/" path of names: "{path} is outside {root}" or
// "{path} leaves its folder" when it is not one.
std::expected<std::string, std::string> relative_below(const std::string& root,
                                                       const std::string& path);

// A path about to be created, moved or deleted lies in `root` and is reached
// through no link. The error's text says which rule failed.
std::expected<void, std::string> inside_without_links(const std::string& root,
                                                      const std::string& path);

// Removes the sibling folder when it is ours and holds nothing but its marker.
void discard_if_only_marker(std::string_view game_folder, Purpose purpose);

}  // namespace corvane::update
