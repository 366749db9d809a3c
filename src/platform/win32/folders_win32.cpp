#include <windows.h>
// The headers below need the one above first.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {
namespace {

const KNOWNFOLDERID& folder_id(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Profile:
      return FOLDERID_Profile;
    case KnownFolder::Desktop:
      return FOLDERID_Desktop;
    case KnownFolder::Programs:
      return FOLDERID_Programs;
    case KnownFolder::RoamingAppData:
      return FOLDERID_RoamingAppData;
    case KnownFolder::LocalAppData:
      return FOLDERID_LocalAppData;
    case KnownFolder::LocalAppDataLow:
      return FOLDERID_LocalAppDataLow;
  }
  // Reached only by a value outside the cases; below_profile falls back to the profile itself too.
  return FOLDERID_Profile;
}

// Windows' own layout below a profile folder.
const char* below_profile(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Profile:
      return "";
    case KnownFolder::Desktop:
      return "Desktop";
    case KnownFolder::Programs:
      return "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    case KnownFolder::RoamingAppData:
      return "AppData\\Roaming";
    case KnownFolder::LocalAppData:
      return "AppData\\Local";
    case KnownFolder::LocalAppDataLow:
      return "AppData\\LocalLow";
  }
  return "";
}

// Known folders ignore the process environment, so development builds let
// tests and demos put a stand-in profile in place of the user's own.
#ifdef CORVANE_DEV
std::optional<std::string> stand_in_profile() {
  auto root = environment_variable("CORVANE_PROFILE_ROOT");
  // A variable set to nothing counts as unset, or the profile's path would come back empty.
  if (root && !root->empty()) return root;
  return std::nullopt;
}
#else
std::optional<std::string> stand_in_profile() {
  return std::nullopt;
}
#endif

}  // namespace

Result<std::string> known_folder(KnownFolder folder) {
  if (auto root = stand_in_profile()) {
    const std::string below = below_profile(folder);
    return below.empty() ? *root : join_path(*root, below);
  }
  wchar_t* path = nullptr;
  // DONT_VERIFY skips the check that the folder exists, so callers may get a path with nothing
  // there.
  const HRESULT result =
      SHGetKnownFolderPath(folder_id(folder), KF_FLAG_DONT_VERIFY, nullptr, &path);
  if (FAILED(result)) {
    // The shell wants the buffer freed even after a failure; null is fine here.
    CoTaskMemFree(path);
    // Keeps the low 16 bits: 0x80070002 becomes Win32 code 2.
    return std::unexpected(win32::os_error("find a known folder", "", HRESULT_CODE(result)));
  }
  std::string text = win32::to_utf8(path);
  CoTaskMemFree(path);
  return text;
}

std::optional<std::string> profile_variable() {
  return environment_variable("USERPROFILE");
}

const char* os_name() {
  return "windows";
}

}  // namespace corvane::platform
