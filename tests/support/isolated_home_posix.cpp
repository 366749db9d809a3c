// HOME and the XDG base folders are where the POSIX backend finds the known folders.
#include "support/isolated_home.h"

namespace corvane::test {

IsolatedHome::IsolatedHome() {
  environment_.set("HOME", home());
  environment_.set("USERPROFILE", home());
  environment_.set("XDG_CONFIG_HOME", (dir_.path() / ".config").string());
  environment_.set("XDG_DATA_HOME", (dir_.path() / ".local" / "share").string());
}

IsolatedHome::~IsolatedHome() = default;

std::filesystem::path IsolatedHome::settings_file() const {
  return dir_.path() / ".config" / "com.ashgrove.corvane" / "settings.json";
}

std::filesystem::path IsolatedHome::log_file() const {
  return dir_.path() / ".local" / "share" / "com.ashgrove.corvane" / "logs" / "launcher.log";
}

std::filesystem::path IsolatedHome::save_root() const {
  return dir_.path() / ".config" / "unity3d" / "Ashgrove";
}

// What xdg-user-dir answers while the profile has no user-dirs.dirs.
std::filesystem::path IsolatedHome::desktop() const {
  return dir_.path() / "Desktop";
}

std::filesystem::path IsolatedHome::programs() const {
  return dir_.path() / ".local" / "share" / "applications";
}

bool under_wine() {
  return false;
}

}  // namespace corvane::test
