// The per-user folders the launcher keeps its files in, as the system names them.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"

namespace corvane::platform {

enum class KnownFolder {
  Profile,          // the user's home folder
  Desktop,          // where desktop shortcuts go
  Programs,         // the start menu's programs (on Linux: the applications folder)
  RoamingAppData,   // settings that follow the user
  LocalAppData,     // caches and logs that stay on this PC
  LocalAppDataLow,  // where the studio's games keep their saves
};

// The folder's path; fails when the system cannot name it. Development builds
// on Windows take every folder below CORVANE_PROFILE_ROOT when it is set, in
// Windows' default layout, since the shell's known folders ignore the
// environment and tests need a profile of their own.
Result<std::string> known_folder(KnownFolder folder);

// The raw profile path as the user's environment states it (USERPROFILE on
// Windows, HOME elsewhere), for masking it out of texts; none when unset.
std::optional<std::string> profile_variable();

// "windows" or "linux", as the start-up line and the report print it.
const char* os_name();

}  // namespace corvane::platform
