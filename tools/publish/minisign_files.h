// Minisign's key and signature files, written and read the way the minisign
// tool does, so that either side can use the other's files. Secret keys are
// kept unencrypted (as `minisign -G -W` makes them): the tool runs unattended.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "crypto/ed25519.h"
#include "signature/signature.h"

namespace corvane::publish {

struct SecretKey {
  signature::KeyId key_id{};
  crypto::Ed25519Seed seed{};
  crypto::Ed25519PublicKey public_key{};
};

struct KeyPairFiles {
  std::string public_text;  // "untrusted comment: ..." and the key line
  std::string secret_text;
};

// The key id as minisign shows it: 16 upper-case hexadecimal digits.
std::string key_id_text(const signature::KeyId& key_id);

// A new key pair with a random key id.
std::expected<KeyPairFiles, std::string> make_key_pair();

std::string public_key_file(const SecretKey& key);
std::string secret_key_file(const SecretKey& key);

// An unencrypted Minisign secret key file; a password-protected one is refused.
std::expected<SecretKey, std::string> parse_secret_key(std::string_view text);

// The text of a prehashed ("ED") Minisign signature file for `document`.
// `trusted_comment` is one line; a line break in it is refused.
std::expected<std::string, std::string> sign_document(std::string_view document,
                                                      const SecretKey& key,
                                                      std::string_view trusted_comment);

}  // namespace corvane::publish
