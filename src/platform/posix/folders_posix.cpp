// The XDG base folders stand in for Windows' known folders: roaming data is
// the configuration home, local data the data home.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "platform/posix/os_error_posix.h"

namespace corvane::platform {
namespace {

Result<std::string> home_folder() {
  if (auto home = environment_variable("HOME"); home && !home->empty()) return *home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return std::string(entry->pw_dir);
  }
  return std::unexpected(posix::os_error("find the home folder", "", errno ? errno : ENOENT));
}

// An XDG variable counts only when it holds an absolute path.
Result<std::string> xdg_folder(const char* variable, const char* fallback_below_home) {
  if (auto value = environment_variable(variable); value && value->starts_with('/')) {
    return *value;
  }
  auto home = home_folder();
  if (!home) return home;
  return join_path(*home, fallback_below_home);
}

}  // namespace

Result<std::string> known_folder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Profile:
      return home_folder();
    case KnownFolder::RoamingAppData:
      return xdg_folder("XDG_CONFIG_HOME", ".config");
    case KnownFolder::LocalAppData:
      return xdg_folder("XDG_DATA_HOME", ".local/share");
  }
  return std::unexpected(posix::os_error("find a known folder", "", EINVAL));
}

std::optional<std::string> profile_variable() {
  return environment_variable("HOME");
}

const char* os_name() {
  return "linux";
}

}  // namespace corvane::platform
