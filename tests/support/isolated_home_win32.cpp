// Windows' known folders do not follow the environment; development builds
// take them below CORVANE_PROFILE_ROOT instead, in Windows' own layout.
#include <stdlib.h>
#include <windows.h>

#include "support/isolated_home.h"

namespace corvane::test {

IsolatedHome::IsolatedHome() {
  // _putenv_s changes the process environment too, which children inherit.
  environment_.set("CORVANE_PROFILE_ROOT", home());
  environment_.set("USERPROFILE", home());
}

IsolatedHome::~IsolatedHome() = default;

std::filesystem::path IsolatedHome::settings_file() const {
  return dir_.path() / "AppData" / "Roaming" / "com.ashgrove.corvane" / "settings.json";
}

std::filesystem::path IsolatedHome::log_file() const {
  return dir_.path() / "AppData" / "Local" / "com.ashgrove.corvane" / "logs" / "launcher.log";
}

std::filesystem::path IsolatedHome::save_root() const {
  return dir_.path() / "AppData" / "LocalLow" / "Ashgrove";
}

std::filesystem::path IsolatedHome::desktop() const {
  return dir_.path() / "Desktop";
}

std::filesystem::path IsolatedHome::programs() const {
  return dir_.path() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs";
}

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace corvane::test
