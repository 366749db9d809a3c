// A hash-table hash for SHA-256 digests, whose bytes are already uniformly
// spread: their first bytes serve as they are.
#pragma once

#include <cstddef>
#include <cstring>

#include "crypto/hash.h"

namespace corvane::crypto {

struct DigestHash {
  std::size_t operator()(const Sha256Digest& d) const noexcept {
    std::size_t h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
  }
};

}  // namespace corvane::crypto
