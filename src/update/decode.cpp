#include "update/decode.h"

#include <brotli/decode.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>

namespace corvane::update {
namespace {

constexpr std::size_t kInputWindow = 64 * 1024;

struct DecoderFree {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

std::string name_of(const Chunk& chunk) { return short_name(chunk.sha256); }

// Unpacks into at most `limit` bytes; a stream that wants to write more is cut
// there, and the size check that follows refuses it.
std::expected<std::string, std::string> unpack(std::string_view stored, std::size_t limit) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::unexpected(std::string("out of memory"));
  std::string out;
  std::optional<std::string> failure;
  // The decoder writes every byte kept, so the buffer starts uninitialised.
  out.resize_and_overwrite(limit, [&](char* buffer, std::size_t) -> std::size_t {
    std::size_t out_left = limit;
    auto* next_out = reinterpret_cast<std::uint8_t*>(buffer);
    std::size_t fed = 0;
    for (;;) {
      const std::size_t window = std::min(kInputWindow, stored.size() - fed);
      std::size_t in_left = window;
      const auto* next_in = reinterpret_cast<const std::uint8_t*>(stored.data() + fed);
      const BrotliDecoderResult result = BrotliDecoderDecompressStream(
          state.get(), &in_left, &next_in, &out_left, &next_out, nullptr);
      fed += window - in_left;
      switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
          if (fed != stored.size()) failure = "bytes after the end of the stream";
          return limit - out_left;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
          return limit;  // it wants more than the cap: the size check refuses it
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
          if (fed == stored.size()) {
            failure = "the stream ends early";
            return 0;
          }
          break;
        case BROTLI_DECODER_RESULT_ERROR:
        default:
          failure = BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()));
          return 0;
      }
    }
  });
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

}  // namespace

std::string short_name(const crypto::Sha256Digest& digest) {
  return crypto::to_hex(digest).substr(0, 12);
}

std::expected<std::string, std::string> unpack_chunk(std::string_view stored, const Chunk& chunk) {
  auto bytes = unpack(stored, static_cast<std::size_t>(chunk.size) + 1);
  if (!bytes) return std::unexpected("chunk " + name_of(chunk) + " does not unpack: " + bytes.error());
  if (bytes->size() != chunk.size || crypto::sha256(*bytes) != chunk.sha256) {
    return std::unexpected("chunk " + name_of(chunk) + " does not match its hash");
  }
  return std::move(*bytes);
}

namespace {

using Decoded = std::expected<std::string, std::string>;

// One chunk of the request, cut from its bytes and unpacked.
Decoded decode_one(const GameManifest& manifest, const DownloadRequest& request,
                   std::string_view bytes, std::uint32_t index) {
  const Chunk& chunk = manifest.chunks[index];
  const std::uint64_t at = chunk.offset - request.start;
  if (chunk.offset < request.start || at > bytes.size() || chunk.length > bytes.size() - at) {
    return std::unexpected("chunk " + name_of(chunk) + " lies outside its request");
  }
  return unpack_chunk(bytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(chunk.length)),
                      chunk);
}

}  // namespace

std::expected<std::vector<DecodedChunk>, std::string> decode_request(
    const GameManifest& manifest, const DownloadRequest& request, std::string_view bytes) {
  // The chunks are independent streams: the second half of a request is
  // unpacked and checked on another core while this thread does the first.
  const std::size_t count = request.chunks.size();
  const std::size_t half = count > 1 ? count / 2 : count;
  std::vector<Decoded> results(count);
  auto decode_range = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      results[i] = decode_one(manifest, request, bytes, request.chunks[i]);
      if (!results[i]) return;  // later chunks of this half cannot change the answer
    }
  };
  std::future<void> second;
  if (half < count) second = std::async(std::launch::async, decode_range, half, count);
  decode_range(0, half);
  if (second.valid()) second.get();

  std::vector<DecodedChunk> chunks;
  chunks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!results[i]) return std::unexpected(results[i].error());
    chunks.push_back({request.chunks[i], std::move(*results[i])});
  }
  return chunks;
}

}  // namespace corvane::update
