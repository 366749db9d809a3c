/*
 * Replaces the current user's SteamPath value for the object's life and restores the text in
 * saved_, or deletes the value when none was read.
 */
#include <windows.h>

#include <stdexcept>

#include "support/steam_folder.h"

namespace corvane::test {
namespace {

constexpr const wchar_t* kKey = L"Software\\Valve\\Steam";

void set_steam_path(const std::wstring& value) {
  // The size is in bytes and includes the ending null: four characters take (4 + 1) * 2 = 10
  // bytes.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  if (RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"SteamPath", REG_SZ, value.c_str(), bytes) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("cannot write Steam's registry value");
  }
}

}  // namespace

SteamFolder::SteamFolder(const std::filesystem::path& folder) {
  wchar_t saved[1024] = {};
  DWORD bytes = sizeof saved;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"SteamPath", RRF_RT_REG_SZ, nullptr, saved, &bytes) ==
      ERROR_SUCCESS) {
    saved_ = saved;
  }
  set_steam_path(folder.wstring());
}

SteamFolder::~SteamFolder() {
  if (saved_) {
    set_steam_path(*saved_);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"SteamPath");
  }
}

}  // namespace corvane::test
