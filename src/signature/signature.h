// The Minisign check that every signed document passes before it is parsed.
// Only prehashed signatures ("ED": Ed25519 over the BLAKE2b-512 digest of the
// document) made with the publisher key are accepted. The trusted comment is
// covered by the global signature but never interpreted.
//
// Callers keep this order: decode the signature text, then build the key, then
// verify, then parse the very bytes that were verified. `verify_published`
// does the first three for the common case.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "crypto/ed25519.h"

namespace corvane::signature {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  crypto::Ed25519PublicKey key{};
};

struct Signature {
  std::array<char, 2> algorithm{};  // "ED", or the legacy "Ed" that verification refuses
  KeyId key_id{};
  crypto::Ed25519Signature signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  crypto::Ed25519Signature global_signature{};
};

// The verifier's words: the {e} of "bad signature file: {e}" and
// "signature check failed: {e}".
namespace text {
inline constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
inline constexpr std::string_view unsupported_algorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view unexpected_algorithm = "Unexpected signature algorithm";
inline constexpr std::string_view different_key =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view verification_failed = "The signature verification failed";
inline constexpr std::string_view no_public_key = "no public key";
}  // namespace text

// The key in the text of a Minisign public key file: its last line that is not
// blank. Fails with "no public key" or the verifier's bare text.
std::expected<PublicKey, std::string> parse_public_key(std::string_view key_file_text);

// The studio's publisher key, built afresh from the build setting at each call
// (in development builds the variable CORVANE_PUBLISHER_KEY, when set, takes
// its place). Fails as parse_public_key.
std::expected<PublicKey, std::string> publisher_key();

// Fails with "bad signature file: {e}".
std::expected<Signature, std::string> decode_signature(std::string_view signature_text);

// Fails with "signature check failed: {e}".
std::expected<void, std::string> verify_signed(std::string_view document,
                                               const Signature& signature, const PublicKey& key);

// Decodes, then verifies; fails with either text above.
std::expected<void, std::string> verify_signed(std::string_view document,
                                               std::string_view signature_text,
                                               const PublicKey& key);

// Decodes the signature text, then builds the publisher key, then verifies.
// Fails with the first failure's text, the key's own texts bare.
std::expected<void, std::string> verify_published(std::string_view document,
                                                  std::string_view signature_text);

}  // namespace corvane::signature
