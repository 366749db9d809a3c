// Content-defined chunking: cut points are chosen by a rolling hash of the
// last bytes seen, so inserting or removing bytes in a file moves only the
// cuts near the change and every later chunk keeps its bytes (and its hash).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvane::publish {

struct ChunkSizes {
  std::size_t min = 256 * 1024;
  std::size_t average = 1024 * 1024;  // a power of two
  std::size_t max = 4 * 1024 * 1024;   // at most 16 MiB: the largest chunk a manifest allows
};

// The length of the first chunk of `bytes`. It depends on the first `max`
// bytes only, so a file can be cut as it streams past with that much ahead.
std::size_t first_cut(std::string_view bytes, const ChunkSizes& sizes);

// The lengths of the chunks of `bytes`, in order; they add up to its size.
// An empty text has no chunks.
std::vector<std::size_t> cut_chunks(std::string_view bytes, const ChunkSizes& sizes);

}  // namespace corvane::publish
