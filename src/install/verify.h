// Checking a game folder against the manifest of its release, file by file,
// without changing anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/events.h"
#include "update/manifest.h"

namespace corvane {

struct VerifySummary {
  std::size_t ok = 0;
  std::size_t damaged = 0;  // present, but another size or hash
  std::size_t missing = 0;
  std::vector<std::string> files;  // at most 8: the damaged first, then the missing
};

VerifySummary verify(const std::string& dir, const update::GameManifest& manifest);

Json verify_json(const VerifySummary& summary);

}  // namespace corvane
