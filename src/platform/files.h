// File operations the core needs. None of them follows a symbolic link in the
// last component unless its name says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace corvane::platform {

enum class Replace { No, Yes };

// Renames within one volume. With Replace::No it fails (and changes nothing)
// when `to` exists, even if another process creates it at the same moment.
Result<void> rename_path(const std::string& from, const std::string& to, Replace replace);

// Creates the folder and any missing parents; an existing folder is fine.
Result<void> create_folders(const std::string& path);

// The whole file. A missing file fails with `not_found` set.
Result<std::string> read_file(const std::string& path);

// Writes `bytes` to `temp`, flushes them to the disk, renames `temp` over
// `target` and makes the rename itself durable. A failure at any step leaves
// `target` as it was.
Result<void> write_file_atomic(const std::string& target, const std::string& temp,
                               std::string_view bytes);

// Appends to the file (created when missing) and answers its size afterwards.
// When the file would grow past `limit`, it is emptied first.
Result<std::uint64_t> append_capped(const std::string& path, std::string_view bytes,
                                    std::uint64_t limit);

}  // namespace corvane::platform
