// New packs written as their chunks arrive: each grows in a temporary file
// beside the packs, hashed on the way, and takes its name (the SHA-256 of its
// bytes) when it is full. A pack of that name already there holds the same
// bytes and is never rewritten.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "crypto/hash.h"
#include "platform/file_io.h"

namespace corvane::publish {

inline constexpr std::uint64_t kPackTarget = 64 * 1024 * 1024;

// Where a chunk's stream landed: the number of the new pack and the offset in it.
struct PackPlace {
  std::uint32_t pack = 0;
  std::uint64_t offset = 0;
};

class PackWriter {
 public:
  explicit PackWriter(std::string folder, std::uint64_t target = kPackTarget)
      : folder_(std::move(folder)), target_(target) {}

  // A pack is closed first when the stream would take it past the target.
  std::expected<PackPlace, std::string> append(std::string_view stream);
  // Closes the open pack; every new pack then has its name.
  std::expected<void, std::string> finish();
  const std::vector<std::string>& names() const { return names_; }
  // Takes back the packs this writer added, for a release that is refused.
  void remove_added();

 private:
  std::expected<void, std::string> open();
  std::expected<void, std::string> close();
  std::string temporary() const;

  std::string folder_;
  std::uint64_t target_;
  std::optional<platform::OutputFile> file_;
  crypto::Sha256 hash_;
  std::uint64_t length_ = 0;
  std::vector<std::string> names_;
  std::vector<std::string> added_;  // paths of packs that were not there before
};

}  // namespace corvane::publish
