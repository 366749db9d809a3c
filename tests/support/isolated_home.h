// A test's own profile: the known folders (HOME and the XDG folders, or the
// Windows profile) point into a fresh temporary folder for the life of the
// object, so nothing touches the real user's files.
#pragma once

#include <filesystem>
#include <string>

#include "support/scoped_environment.h"

namespace corvane::test {

class TempDir {
 public:
  TempDir();
  // Inside `under` instead of the system's temporary folder.
  explicit TempDir(const std::filesystem::path& under);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

class IsolatedHome {
 public:
  IsolatedHome();
  ~IsolatedHome();

  std::string home() const { return dir_.str(); }
  std::filesystem::path settings_file() const;
  std::filesystem::path log_file() const;
  // Where the studio's games keep their saves and the registry of their copies.
  std::filesystem::path save_root() const;
  // Where desktop shortcuts go, and the start menu's programs folder.
  std::filesystem::path desktop() const;
  std::filesystem::path programs() const;

 private:
  TempDir dir_;
  // What the profile's variables were before, put back before the folder goes.
  ScopedEnvironment environment_;
};

// True when the Windows test binary runs under Wine rather than Windows.
bool under_wine();

// Expected texts are written once with "/"; this gives the platform's form.
std::string native(std::string path);

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace corvane::test
