// One chunk's stored Brotli stream from a pack: the first two bytes give the
// chunk's size (little-endian), the rest is the stream, and the chunk's hash
// is that of as many zero bytes. Any stream, a bomb that expands far past the
// size included, gives a text or exactly those bytes, and the unpacking never
// holds much more than the chunk.
#include <string>

#include "crypto/hash.h"
#include "fuzz/target.h"
#include "update/decode.h"

using namespace corvane;
using namespace corvane::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk_size = data[0] | (std::size_t{data[1]} << 8);
  const std::string zeros(chunk_size, '\0');
  const std::string_view stored = fuzz::as_text(data + 2, size - 2);
  Chunk chunk{crypto::sha256(zeros), chunk_size, 0, stored.size(), 0};
  auto unpacked = unpack_chunk(stored, chunk);
  if (unpacked) fuzz::require(*unpacked == zeros, "an accepted chunk is exactly its bytes");
  return 0;
}
