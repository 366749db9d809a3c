// SHA-256 and BLAKE2b-512, streaming and one-shot. Bytes are passed as
// string_view: the launcher holds files and documents in std::string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct gcry_md_handle;

namespace corvane::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Blake2b512Digest = std::array<std::uint8_t, 64>;

// Lower-case hexadecimal, two digits per byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

namespace detail {
struct MdClose {
  void operator()(gcry_md_handle* handle) const;
};
using MdHandle = std::unique_ptr<gcry_md_handle, MdClose>;
}  // namespace detail

class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  void update(const void* data, std::size_t size);
  // The digest of everything given since construction or the last finish; the
  // object then starts over, empty.
  Sha256Digest finish();
  std::string finish_hex() { return to_hex(finish()); }

 private:
  detail::MdHandle md_;
};

// Minisign's prehashed signatures cover this digest of the document.
class Blake2b512 {
 public:
  Blake2b512();
  void update(std::string_view bytes);
  void update(const void* data, std::size_t size);
  Blake2b512Digest finish();  // as Sha256::finish

 private:
  detail::MdHandle md_;
};

Sha256Digest sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
Blake2b512Digest blake2b512(std::string_view bytes);

// The processor features the hashes use, by libgcrypt's names
// ("intel-shaext", "intel-avx2", ...), separated by spaces: SHA-256 runs
// through the SHA extensions where "intel-shaext" or "arm-sha2" is listed.
std::string hardware_features();

// BLAKE2b with a 32-byte output: the checksum inside a Minisign secret key file.
std::array<std::uint8_t, 32> blake2b256(std::string_view bytes);

}  // namespace corvane::crypto
