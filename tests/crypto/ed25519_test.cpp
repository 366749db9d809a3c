/*
 * Checks key derivation, signing and verification against a published vector, then against altered
 * inputs and fresh key pairs. The constants are decoded from hex once at start-up and shared by
 * the tests, so a test that needs a changed signature works on a copy.
 */
#include "crypto/ed25519.h"

#include <gtest/gtest.h>

#include <cstring>

#include "crypto/hash.h"

namespace corvane::crypto {
namespace {

// Reads two hex digits per byte, so "4c" gives 76. The string needs at least 2 * N digits; digits
// past that are ignored, and a pair that does not start with a hex digit makes std::stoi throw.
template <std::size_t N>
std::array<std::uint8_t, N> from_hex(std::string_view hex) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i)
    out[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return out;
}

// The second Ed25519 test vector of RFC 8032 (a one-byte message).
const auto kSeed = from_hex<32>("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
const auto kPublic =
    from_hex<32>("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
const auto kSignature = from_hex<64>(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
const std::string kMessage = "\x72";

TEST(Ed25519, MatchesTheRfcVector) {
  EXPECT_EQ(ed25519_public_key(kSeed), kPublic);
  EXPECT_EQ(ed25519_sign(kSeed, kMessage), kSignature);
  EXPECT_TRUE(ed25519_verify(kPublic, kMessage, kSignature));
}

TEST(Ed25519, RefusesAnyChangeToMessageSignatureOrKey) {
  // 0x73 differs from the signed 0x72 in a single bit.
  EXPECT_FALSE(ed25519_verify(kPublic, "\x73", kSignature));
  EXPECT_FALSE(ed25519_verify(kPublic, "", kSignature));

  auto signature = kSignature;
  // Byte 40 lies in the second 32-byte half of the signature, so the first half still matches.
  signature[40] ^= 1;
  EXPECT_FALSE(ed25519_verify(kPublic, kMessage, signature));

  auto other = ed25519_generate();
  ASSERT_TRUE(other) << other.error();
  EXPECT_FALSE(ed25519_verify(other->public_key, kMessage, kSignature));

  Ed25519PublicKey garbage;
  garbage.fill(0xff);
  EXPECT_FALSE(ed25519_verify(garbage, kMessage, kSignature));
}

TEST(Ed25519, GeneratedPairsSignAndDiffer) {
  auto first = ed25519_generate();
  auto second = ed25519_generate();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->seed, second->seed);
  // The seed alone must be enough to recover the public key.
  EXPECT_EQ(ed25519_public_key(first->seed), first->public_key);

  const std::string message(10'000, 'x');
  auto signature = ed25519_sign(first->seed, message);
  ASSERT_TRUE(signature) << signature.error();
  EXPECT_TRUE(ed25519_verify(first->public_key, message, *signature));
  EXPECT_FALSE(ed25519_verify(second->public_key, message, *signature));
}

}  // namespace
}  // namespace corvane::crypto
