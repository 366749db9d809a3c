// Releases written by the tests themselves, independently of the publishing
// tool: chunks cut at a fixed size, each stored once as a Brotli stream of
// uncompressed meta-blocks, in one pack per release. Usable wherever the
// engine runs, Wine included.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "update/manifest.h"

namespace corvane::test {

// A Brotli stream (RFC 7932) that holds `bytes` without compressing them.
std::string stored_brotli(std::string_view bytes);

struct TestRelease {
  update::GameManifest manifest;
  std::map<std::string, std::string> packs;  // name -> bytes, new in this release
};

// `files`: path and content. Chunks an `earlier` release already holds are
// referenced in its packs instead of being stored again.
TestRelease make_release(const std::vector<std::pair<std::string, std::string>>& files,
                         std::size_t chunk_size, const std::string& label = "1.0a",
                         const TestRelease* earlier = nullptr);

}  // namespace corvane::test
