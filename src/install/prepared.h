// What the install and uninstall commands carry from their first step (the
// prompt the page shows) to the second (the job): the release a folder holds,
// the install prompt, and the prepared install and uninstall themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "install/download_plan.h"
#include "install/manifest_fetch.h"
#include "update/manifest.h"

namespace corvane {

// The release installed in a game folder the launcher knows.
struct InstalledRelease {
  std::string dir;  // the known folder as stored
  std::string game;
  std::string edition;  // "base" or "deluxe"
  std::string label;
  std::string executable;  // the game's program, for the running check and shortcuts
};

struct InstallPrompt {
  std::string game;
  std::string edition;
  std::string label;
  bool candidate = false;
  std::string dir;
  std::uint64_t needed = 0;
  std::optional<std::uint64_t> free;
  std::optional<std::string> problem;
};

struct PreparedInstall {
  InstallPrompt prompt;
  PlanAnswer plan;
  std::shared_ptr<const FetchedManifest> manifest;  // shared: it may list half a million files
  std::string folder_name;  // the program's name without ".exe"
};

struct PreparedUninstall {
  std::string game;
  InstalledRelease release;
  std::shared_ptr<const update::GameManifest> manifest;
};

}  // namespace corvane
