// Folders the launcher owns (its data folders, caches and logs). Were one of
// them a link, every write and clean-up there would land in whatever folder
// the link names, perhaps the player's own files; so each is made a real
// folder before anything is written to or removed from it.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace corvane::platform {

// `base` joined with each of `names` in turn, each of them a real folder: a
// missing one is created; a link in its place (symbolic link, junction) is
// removed, never what it points to, and a real folder made instead; any other
// entry there (a file, a FIFO) fails. `base` itself is the system's folder and
// may be reached through links.
Result<std::string> own_folder(const std::string& base,
                               std::initializer_list<std::string_view> names);

// Removes the regular files directly inside `folder` whose names `keep`
// rejects. Sub-folders, links and anything else stay, and a `folder` that is
// a link or no folder at all fails before anything is removed. Files that
// cannot be removed are passed over.
Result<void> remove_files_except(const std::string& folder,
                                 const std::function<bool(std::string_view name)>& keep);

}  // namespace corvane::platform
