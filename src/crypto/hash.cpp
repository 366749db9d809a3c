/*
 * Computes SHA-256 and BLAKE2b digests through libgcrypt, in one call or piece by piece. The
 * streaming classes own a library handle from construction on: updates feed it, and finishing
 * reads the digest and resets the handle for the next input. The one-shot functions open no handle
 * of their own. Both ways start libgcrypt before first using it.
 */
#include "crypto/hash.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crypto/gcrypt_init.h"

namespace corvane::crypto {
namespace {

// Ends the process instead of reporting an error, so a constructed Sha256 or Blake2b512 holds an
// open handle and its methods need no check.
detail::MdHandle open_md(int algorithm) {
  detail::ensure_gcrypt();
  gcry_md_hd_t handle = nullptr;
  if (gcry_error_t error = gcry_md_open(&handle, algorithm, 0)) {
    // Only an unknown algorithm or exhausted memory fails here; both mean the
    // process cannot hash at all.
    std::fprintf(stderr, "gcry_md_open: %s\n", gcry_strerror(error));
    std::abort();
  }
  return detail::MdHandle(handle);
}

// N must be the digest length of the algorithm, 32 for SHA-256 and 64 for BLAKE2b-512, because
// that many bytes are read from the library's buffer.
template <std::size_t N>
std::array<std::uint8_t, N> read_and_reset(gcry_md_hd_t handle, int algorithm) {
  std::array<std::uint8_t, N> digest{};
  // gcry_md_read finalises the hash and returns a pointer into the handle, so the copy has to be
  // made before the reset.
  std::memcpy(digest.data(), gcry_md_read(handle, algorithm), N);
  gcry_md_reset(handle);
  return digest;
}

// The library writes the algorithm's full digest length whatever N is; a smaller N would let it
// write past the array.
template <std::size_t N>
std::array<std::uint8_t, N> hash_buffer(int algorithm, std::string_view bytes) {
  detail::ensure_gcrypt();
  std::array<std::uint8_t, N> digest{};
  gcry_md_hash_buffer(algorithm, digest.data(), bytes.data(), bytes.size());
  return digest;
}

}  // namespace

// Defined here because the header only declares gcry_md_handle and does not pull in gcrypt.h.
void detail::MdClose::operator()(gcry_md_handle* handle) const {
  gcry_md_close(handle);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    // The high half comes first: 0xaf gives 10 and 15, so "af".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0f];
  }
  return out;
}

Sha256::Sha256() : md_(open_md(GCRY_MD_SHA256)) {}
void Sha256::update(std::string_view bytes) {
  update(bytes.data(), bytes.size());
}
void Sha256::update(const void* data, std::size_t size) {
  gcry_md_write(md_.get(), data, size);
}
Sha256Digest Sha256::finish() {
  return read_and_reset<32>(md_.get(), GCRY_MD_SHA256);
}

Blake2b512::Blake2b512() : md_(open_md(GCRY_MD_BLAKE2B_512)) {}
void Blake2b512::update(std::string_view bytes) {
  update(bytes.data(), bytes.size());
}
void Blake2b512::update(const void* data, std::size_t size) {
  gcry_md_write(md_.get(), data, size);
}
Blake2b512Digest Blake2b512::finish() {
  return read_and_reset<64>(md_.get(), GCRY_MD_BLAKE2B_512);
}

Sha256Digest sha256(std::string_view bytes) {
  return hash_buffer<32>(GCRY_MD_SHA256, bytes);
}
std::string sha256_hex(std::string_view bytes) {
  return to_hex(sha256(bytes));
}
Blake2b512Digest blake2b512(std::string_view bytes) {
  return hash_buffer<64>(GCRY_MD_BLAKE2B_512, bytes);
}
std::array<std::uint8_t, 32> blake2b256(std::string_view bytes) {
  return hash_buffer<32>(GCRY_MD_BLAKE2B_256, bytes);
}

std::string hardware_features() {
  detail::ensure_gcrypt();
  char* text = gcry_get_config(0, "hwflist");
  if (text == nullptr) return "";
  // "hwflist:intel-cpu:intel-avx2:...:" and a line break.
  std::string list(text);
  // The text is the library's allocation: it is copied first, then released with gcry_free.
  gcry_free(text);
  const std::size_t colon = list.find(':');
  // Drops the "hwflist" label, so "hwflist:intel-cpu:intel-avx2:" and a line break end up as
  // "intel-cpu intel-avx2".
  list = colon == std::string::npos ? "" : list.substr(colon + 1);
  while (!list.empty() && (list.back() == '\n' || list.back() == ':')) list.pop_back();
  std::replace(list.begin(), list.end(), ':', ' ');
  return list;
}

}  // namespace corvane::crypto
