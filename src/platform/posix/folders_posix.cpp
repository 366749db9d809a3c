// The XDG base folders stand in for Windows' known folders: roaming data is
// the configuration home, local data the data home.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "platform/posix/os_error_posix.h"
#include "platform/posix/program_output_posix.h"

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

// What xdg-user-dir prints: the desktop's own answer, shell quoting and all.
std::optional<std::string> desktop_from_program() {
  auto printed = posix::program_output("xdg-user-dir", {"DESKTOP"}, std::chrono::seconds(5));
  if (!printed) return std::nullopt;
  if (printed->ends_with('\n')) printed->pop_back();
  if (!printed->starts_with('/') || printed->find('\n') != std::string::npos) return std::nullopt;
  return printed;
}

// The desktop as xdg-user-dirs records it ("$HOME/Desktop" when it says
// nothing), read from its file when its program is missing or fails.
Result<std::string> desktop_folder() {
  auto home = home_folder();
  if (!home) return home;
  if (auto desktop = desktop_from_program()) return *desktop;
  auto config = xdg_folder("XDG_CONFIG_HOME", ".config");
  auto dirs = config ? read_file_following_links(join_path(*config, "user-dirs.dirs"))
                     : Result<std::string>{};
  // A leading line break lets the key match at the start of any line, the first included.
  std::string text = "\n";
  if (dirs) text += *dirs;
  const std::string key = "\nXDG_DESKTOP_DIR=\"";
  const size_t at = text.find(key);
  const size_t start = at + key.size();
  const size_t end = at == std::string::npos ? at : text.find('"', start);
  if (end != std::string::npos) {
    std::string value = text.substr(start, end - start);
    if (value.starts_with("$HOME")) value = *home + value.substr(5);
    if (value.starts_with('/')) return value;
  }
  return join_path(*home, "Desktop");
}

}  // namespace

Result<std::string> known_folder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Profile:
      return home_folder();
    case KnownFolder::Desktop:
      return desktop_folder();
    case KnownFolder::Programs: {
      auto data = xdg_folder("XDG_DATA_HOME", ".local/share");
      if (!data) return data;
      return join_path(*data, "applications");
    }
    case KnownFolder::RoamingAppData:
      return xdg_folder("XDG_CONFIG_HOME", ".config");
    case KnownFolder::LocalAppData:
      return xdg_folder("XDG_DATA_HOME", ".local/share");
    case KnownFolder::LocalAppDataLow: {
      // The studio's games keep their saves below the engine's folder in the
      // configuration home, where Windows gives them LocalLow.
      auto config = xdg_folder("XDG_CONFIG_HOME", ".config");
      if (!config) return config;
      return join_path(*config, "unity3d");
    }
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
