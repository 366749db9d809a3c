#include <windows.h>
// The headers below need the one above first.
#include <bcrypt.h>

#include <algorithm>
#include <vector>

#include "platform/system.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {

Result<void> random_bytes(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ULONG chunk = size > 0x10000000 ? 0x10000000 : static_cast<ULONG>(size);
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      return std::unexpected(win32::status_error("BCryptGenRandom", "", status));
    }
    bytes += chunk;
    size -= chunk;
  }
  return {};
}

Result<std::string> machine_id() {
  // The 64-bit view: a 32-bit process would otherwise read a redirected key.
  auto guid = win32::registry_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography",
                                     L"MachineGuid", RRF_SUBKEY_WOW6464KEY);
  if (guid && guid->empty()) {
    return std::unexpected(win32::os_error("read registry value", "MachineGuid", ERROR_NO_DATA));
  }
  return guid;
}

std::optional<std::string> steam_folder() {
  std::vector<std::string> candidates;
  if (auto path =
          win32::registry_string(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath")) {
    // Steam writes the value with forward slashes.
    std::string folder = *path;
    std::ranges::replace(folder, '/', '\\');
    const auto first = folder.find_first_not_of(" \t\r\n");
    const auto last = folder.find_last_not_of(" \t\r\n");
    if (first != std::string::npos) candidates.push_back(folder.substr(first, last - first + 1));
  }
  candidates.push_back("C:\\Program Files (x86)\\Steam");
  for (const auto& candidate : candidates) {
    // Followed if it is a link: Steam may well live behind one.
    const DWORD attributes = GetFileAttributesW(win32::to_wide(candidate).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace corvane::platform
