// The signed content package as the members area serves it under
// "/launcher/content": "manifest.json", its signature "manifest.json.minisig"
// and "files/{sha256}", one file per entry named by its digest.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "publish/minisign_files.h"

namespace corvane::publish {

inline constexpr std::uint64_t kMaxEntrySize = 4 * 1024 * 1024;
inline constexpr std::uint64_t kMaxPackageSize = 32 * 1024 * 1024;

enum class Checks {
  // Refuse what the launcher would refuse: bad names, sizes over the limits,
  // a missing "catalog.json", "links.json" or "launcher.json", JSON that does
  // not parse.
  Launcher,
  // Package whatever the folder holds: for tests that need a package the
  // launcher must refuse.
  None,
};

struct PackageSummary {
  std::size_t entries = 0;
  std::uint64_t total_size = 0;
};

// Every regular file under `source` becomes an entry named by its path
// relative to `source` with "/" between components. The blobs are written
// first, then the manifest and its signature (each by a replacing rename),
// and last the blobs of an earlier package in `output` that no entry names
// are removed, so a server reading `output` meanwhile sees one whole package.
std::expected<PackageSummary, std::string> build_content_package(
    const std::filesystem::path& source, const std::filesystem::path& output, const SecretKey& key,
    const std::string& trusted_comment, Checks checks);

}  // namespace corvane::publish
