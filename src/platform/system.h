// Facts about this PC and its user that the system keeps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/error.h"

namespace corvane::platform {

// Fills `out` from the system's cryptographic random generator.
Result<void> random_bytes(void* out, std::size_t size);

// The machine's stable identifier: the MachineGuid of the 64-bit registry view
// on Windows, /etc/machine-id on Linux.
Result<std::string> machine_id();

// Steam's own folder: the registry's SteamPath on Windows; on Linux the first
// of Steam's usual folders that exists. None when Steam is not installed.
std::optional<std::string> steam_folder();

}  // namespace corvane::platform
