// The folder "launcher-update" in the launcher's local data folder: the
// verified installer, its partial download and the attempt record.
#pragma once

#include <expected>
#include <string>

namespace corvane::selfupdate {

// Where the folder is; not created.
std::expected<std::string, std::string> update_folder();

// Made ready for writing (see made_local_folder), or the failure's text.
std::expected<std::string, std::string> made_update_folder();

// Removes the folder with everything in it; a link in its place goes, never
// what it points to. Whatever cannot be removed stays.
void remove_update_folder();

}  // namespace corvane::selfupdate
