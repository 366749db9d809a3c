/*
 * Verifies, signs and derives keys with Ed25519 through libgcrypt, which takes keys, messages and
 * signatures as S-expressions. The functions start the library first, build the expressions from
 * fixed-size arrays and copy results back into such arrays. Owning pointers release the library's
 * objects on early returns too. Verification answers every failure with false, while the other
 * public functions return a text that names the failed step.
 */
#include "crypto/ed25519.h"

#include <gcrypt.h>

#include <cstring>
#include <memory>

#include "crypto/gcrypt_init.h"
#include "platform/system.h"

namespace corvane::crypto {
namespace {

// gcry_sexp_t is itself a pointer to gcry_sexp, so a unique_ptr with this deleter can own it
// directly; the two types below follow the same pattern.
struct SexpRelease {
  void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpRelease>;

struct MpiRelease {
  void operator()(gcry_mpi_t mpi) const { gcry_mpi_release(mpi); }
};
using Mpi = std::unique_ptr<gcry_mpi, MpiRelease>;

struct ContextRelease {
  void operator()(gcry_ctx_t context) const { gcry_ctx_release(context); }
};
using Context = std::unique_ptr<gcry_context, ContextRelease>;

std::string gcrypt_text(const char* what, gcry_error_t error) {
  return std::string(what) + ": " + gcry_strerror(error);
}

// RFC 8032 signs the message itself ("pure" Ed25519); the flag and the hash
// algorithm tell libgcrypt exactly that.
std::expected<Sexp, std::string> message_sexp(std::string_view message) {
  gcry_sexp_t sexp = nullptr;
  // The %b format reads an int length and then a pointer. The arguments are variadic, so the
  // compiler converts nothing and the cast to int is required here and in the other builds.
  if (gcry_error_t error =
          gcry_sexp_build(&sexp, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                          static_cast<int>(message.size()), message.data()))
    return std::unexpected(gcrypt_text("message", error));
  return Sexp(sexp);
}

// The expression holds only the secret value d, without a public point; libgcrypt computes the
// point from it when needed.
std::expected<Sexp, std::string> secret_key_sexp(const Ed25519Seed& seed) {
  gcry_sexp_t sexp = nullptr;
  if (gcry_error_t error = gcry_sexp_build(
          &sexp, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
          static_cast<int>(seed.size()), seed.data()))
    return std::unexpected(gcrypt_text("secret key", error));
  return Sexp(sexp);
}

// Copies the value of the token `name` inside `sexp` into `out`, which must be
// filled exactly.
bool copy_token(gcry_sexp_t sexp, const char* name, std::uint8_t* out, std::size_t size) {
  Sexp token(gcry_sexp_find_token(sexp, name, 0));
  if (!token) return false;
  std::size_t length = 0;
  // Element 0 of the token is its name, so the value is element 1. The pointer leads into the
  // token's own memory, which is why the bytes are copied before the token is released.
  const char* data = gcry_sexp_nth_data(token.get(), 1, &length);
  // A shorter value is refused, not padded, since the caller could not tell which bytes of its
  // array were filled.
  if (!data || length != size) return false;
  std::memcpy(out, data, size);
  return true;
}

}  // namespace

bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message,
                    const Ed25519Signature& signature) {
  detail::ensure_gcrypt();
  gcry_sexp_t raw = nullptr;
  if (gcry_sexp_build(&raw, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(key.size()), key.data()))
    return false;
  // Ownership is taken before the next build overwrites raw; otherwise the key expression would
  // leak.
  Sexp public_key(raw);
  // The 64 bytes are two halves: r in bytes 0 to 31 and s in bytes 32 to 63, the layout that
  // ed25519_sign writes.
  if (gcry_sexp_build(&raw, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                      signature.data() + 32))
    return false;
  Sexp signature_sexp(raw);
  auto data = message_sexp(message);
  if (!data) return false;
  // Zero is the library's only success code, so a wrong signature and an internal error both come
  // out as false.
  return gcry_pk_verify(signature_sexp.get(), data->get(), public_key.get()) == 0;
}

std::expected<Ed25519Signature, std::string> ed25519_sign(const Ed25519Seed& seed,
                                                          std::string_view message) {
  detail::ensure_gcrypt();
  auto secret_key = secret_key_sexp(seed);
  if (!secret_key) return std::unexpected(secret_key.error());
  auto data = message_sexp(message);
  if (!data) return std::unexpected(data.error());
  gcry_sexp_t raw = nullptr;
  if (gcry_error_t error = gcry_pk_sign(&raw, data->get(), secret_key->get()))
    return std::unexpected(gcrypt_text("sign", error));
  // The result is owned before its parts are read, so the error return below releases it as well.
  Sexp result(raw);
  Ed25519Signature signature{};
  if (!copy_token(result.get(), "r", signature.data(), 32) ||
      !copy_token(result.get(), "s", signature.data() + 32, 32))
    return std::unexpected(std::string("sign: unexpected signature form"));
  return signature;
}

std::expected<Ed25519PublicKey, std::string> ed25519_public_key(const Ed25519Seed& seed) {
  detail::ensure_gcrypt();
  auto secret_key = secret_key_sexp(seed);
  if (!secret_key) return std::unexpected(secret_key.error());
  gcry_ctx_t raw = nullptr;
  if (gcry_error_t error = gcry_mpi_ec_new(&raw, secret_key->get(), nullptr))
    return std::unexpected(gcrypt_text("public key", error));
  Context context(raw);
  // "q@eddsa" is the public point in the 32-byte encoding of RFC 8032,
  // computed from the seed when the key names none.
  Mpi q(gcry_mpi_ec_get_mpi("q@eddsa", context.get(), 1));
  if (!q) return std::unexpected(std::string("public key: not derivable"));
  // The point comes as an opaque number, raw bytes whose length is counted in bits: 32 bytes must
  // report 256. The data belongs to q and has to be copied out while q lives.
  unsigned int bits = 0;
  const void* data = gcry_mpi_get_opaque(q.get(), &bits);
  Ed25519PublicKey key{};
  if (!data || bits != key.size() * 8)
    return std::unexpected(std::string("public key: unexpected length"));
  std::memcpy(key.data(), data, key.size());
  return key;
}

std::expected<Ed25519KeyPair, std::string> ed25519_generate() {
  Ed25519KeyPair pair;
  if (auto filled = platform::random_bytes(pair.seed.data(), pair.seed.size()); !filled)
    return std::unexpected(filled.error().text());
  // The public key is always derived from the fresh seed, so the two halves of the pair match; if
  // either step fails, no pair is returned.
  auto key = ed25519_public_key(pair.seed);
  if (!key) return std::unexpected(key.error());
  pair.public_key = *key;
  return pair;
}

}  // namespace corvane::crypto
