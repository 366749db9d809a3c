// What the Windows backend's path calls and its open folders share: telling a
// link or junction from other reparse points, and an entry's metadata read
// from a handle opened on the entry itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/files.h"

namespace corvane::platform::win32 {

// Symbolic links and junctions carry this bit in their reparse tag; other
// reparse points (cloud placeholders, deduplicated files) are plain entries.
inline constexpr std::uint32_t kNameSurrogate = 0x20000000;

// The metadata of the entry `entry` was opened on (with
// FILE_FLAG_OPEN_REPARSE_POINT, so a link is the link itself).
Result<Metadata> metadata_of(HANDLE entry, const std::string& path);

}  // namespace corvane::platform::win32
