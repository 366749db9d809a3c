#include "publish/chunker.h"

#include <array>
#include <bit>
#include <cstdint>

namespace corvane::publish {
namespace {

// One pseudo-random word per byte value (splitmix64 from a fixed seed), so
// that every build cuts the same bytes at the same places.
constexpr std::array<std::uint64_t, 256> make_gear() {
  std::array<std::uint64_t, 256> gear{};
  std::uint64_t state = 0x243F6A8885A308D3ull;
  for (auto& word : gear) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    word = z ^ (z >> 31);
  }
  return gear;
}

constexpr std::array<std::uint64_t, 256> kGear = make_gear();

// The gear hash shifts one bit per byte, so its top bits depend on the last
// 64 bytes only; the mask takes its bits from the top.
std::uint64_t top_bits(unsigned count) {
  return count == 0 ? 0 : ~std::uint64_t{0} << (64 - count);
}

}  // namespace

// Normalised chunking: a harder test before the average size and an easier
// one after it keeps chunk sizes close to the average.
std::size_t first_cut(std::string_view bytes, const ChunkSizes& sizes) {
  if (bytes.size() <= sizes.min) return bytes.size();
  const auto bits = static_cast<unsigned>(std::countr_zero(sizes.average));
  const std::uint64_t hard = top_bits(bits + 2);
  const std::uint64_t easy = top_bits(bits >= 2 ? bits - 2 : 0);
  const std::size_t end = std::min(bytes.size(), sizes.max);
  const std::size_t middle = std::min(end, sizes.average);
  std::uint64_t hash = 0;
  std::size_t i = sizes.min;
  for (; i < middle; ++i) {
    hash = (hash << 1) + kGear[static_cast<unsigned char>(bytes[i])];
    if ((hash & hard) == 0) return i + 1;
  }
  for (; i < end; ++i) {
    hash = (hash << 1) + kGear[static_cast<unsigned char>(bytes[i])];
    if ((hash & easy) == 0) return i + 1;
  }
  return end;
}

std::vector<std::size_t> cut_chunks(std::string_view bytes, const ChunkSizes& sizes) {
  std::vector<std::size_t> lengths;
  while (!bytes.empty()) {
    const std::size_t cut = first_cut(bytes, sizes);
    lengths.push_back(cut);
    bytes.remove_prefix(cut);
  }
  return lengths;
}

}  // namespace corvane::publish
