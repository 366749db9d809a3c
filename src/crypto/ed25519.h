// Ed25519 (RFC 8032, pure mode). The launcher only verifies; signing and key
// generation serve the publishing tool and the tests.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::crypto {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Seed = std::array<std::uint8_t, 32>;  // the secret key as RFC 8032 defines it
using Ed25519Signature = std::array<std::uint8_t, 64>;

struct Ed25519KeyPair {
  Ed25519Seed seed{};
  Ed25519PublicKey public_key{};
};

// True only for a valid signature of exactly `message` by `key`; a malformed key
// or signature is simply not valid.
bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message,
                    const Ed25519Signature& signature);

std::expected<Ed25519Signature, std::string> ed25519_sign(const Ed25519Seed& seed,
                                                          std::string_view message);

std::expected<Ed25519PublicKey, std::string> ed25519_public_key(const Ed25519Seed& seed);

// A new key pair whose seed comes from the system's random generator.
std::expected<Ed25519KeyPair, std::string> ed25519_generate();

}  // namespace corvane::crypto
