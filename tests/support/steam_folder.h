// Makes `folder` the Steam folder the launcher finds, for the life of the
// object. On Linux that is where an isolated profile's Steam lives anyway
// (the data home's "Steam"), so nothing changes; on Windows Steam's own
// registry value is written, and the one before it put back afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::test {

class SteamFolder {
 public:
  explicit SteamFolder(const std::filesystem::path& folder);
  ~SteamFolder();
  SteamFolder(const SteamFolder&) = delete;
  SteamFolder& operator=(const SteamFolder&) = delete;

 private:
  std::optional<std::wstring> saved_;
};

}  // namespace corvane::test
