/*
 * Fills a string of the requested size from the platform's random source, or passes on its error
 * text.
 */
#include "crypto/random.h"

#include "platform/system.h"

namespace corvane::crypto {

std::expected<std::string, std::string> random_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  if (auto filled = platform::random_bytes(bytes.data(), bytes.size()); !filled)
    return std::unexpected(filled.error().text());
  return bytes;
}

}  // namespace corvane::crypto
