// Random bytes from the system's cryptographic generator.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace corvane::crypto {

// `size` random bytes, or the system's description of why there are none.
std::expected<std::string, std::string> random_bytes(std::size_t size);

}  // namespace corvane::crypto
