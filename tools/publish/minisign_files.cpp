/*
 * Turns a SecretKey into Minisign key files, reads one back and signs documents with it.
 * make_key_pair fills a SecretKey and renders both files from it; parse_secret_key undoes
 * secret_key_file and checks the result before sign_document can use it. The writer, the parser
 * and checksum_input must agree on the order of key id, seed and public key, and the size
 * constants on their lengths.
 */
#include "publish/minisign_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "crypto/base64.h"
#include "crypto/hash.h"
#include "crypto/random.h"

namespace corvane::publish {
namespace {

// The secret key record: algorithm "Ed", key derivation "\0\0" (none),
// checksum "B2", 32 bytes of salt and 16 of derivation limits (unused without
// a password), the key id, the 64-byte secret key (seed, then public key) and
// a BLAKE2b-256 checksum of "Ed", the key id and the secret key.
constexpr std::size_t kSaltAndLimits = 32 + 8 + 8;
// Comes to 54 bytes, which makes the whole record 54 + 8 + 64 + 32 = 158.
constexpr std::size_t kHeader = 2 + 2 + 2 + kSaltAndLimits;
constexpr std::size_t kSecretRecord = kHeader + 8 + 64 + 32;

// The view borrows the bytes. Over a temporary, such as a digest just computed, it is valid only
// to the end of that full expression.
std::string_view as_text(const auto& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Used both to write the checksum and to verify it, so a change here makes key files written
// earlier fail to load.
std::string checksum_input(const SecretKey& key) {
  std::string input = "Ed";
  input += as_text(key.key_id);
  input += as_text(key.seed);
  input += as_text(key.public_key);
  return input;
}

// The second line of a key file, the first being its untrusted comment.
std::string_view second_line(std::string_view text) {
  // A text without a line break gives an empty line, which parse_secret_key then refuses for its
  // length. A carriage return before the break is dropped, so files with Windows line ends load
  // too.
  const auto first_end = text.find('\n');
  if (first_end == std::string_view::npos) return {};
  std::string_view line = text.substr(first_end + 1);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

// The id bytes 01 02 03 04 05 06 07 08 are shown as "0807060504030201".
std::string key_id_text(const signature::KeyId& key_id) {
  // minisign reads the id as a little-endian number and prints that number.
  std::vector<std::uint8_t> reversed(key_id.rbegin(), key_id.rend());
  std::string hex = crypto::to_hex(reversed);
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
  return hex;
}

std::expected<KeyPairFiles, std::string> make_key_pair() {
  auto pair = crypto::ed25519_generate();
  if (!pair) return std::unexpected(pair.error());
  auto id = crypto::random_bytes(8);
  if (!id) return std::unexpected(id.error());
  SecretKey key;
  // Copies as many bytes as the key id holds, so the number of random bytes requested above must
  // not be smaller.
  std::memcpy(key.key_id.data(), id->data(), key.key_id.size());
  key.seed = pair->seed;
  key.public_key = pair->public_key;
  return KeyPairFiles{public_key_file(key), secret_key_file(key)};
}

std::string public_key_file(const SecretKey& key) {
  // The record is 2 + 8 + 32 = 42 bytes, which Base64 turns into 56 characters without padding.
  std::string bytes = "Ed";
  bytes += as_text(key.key_id);
  bytes += as_text(key.public_key);
  return "untrusted comment: corvane publisher public key " + key_id_text(key.key_id) + "\n" +
         crypto::base64_encode(bytes) + "\n";
}

std::string secret_key_file(const SecretKey& key) {
  std::string record = "Ed";
  // The length is given explicitly, since a string built from the literal alone would end at its
  // first zero byte and be empty.
  record += std::string("\0\0", 2);
  record += "B2";
  record += std::string(kSaltAndLimits, '\0');
  record += as_text(key.key_id);
  record += as_text(key.seed);
  record += as_text(key.public_key);
  record += as_text(crypto::blake2b256(checksum_input(key)));
  return "untrusted comment: corvane publisher secret key, unencrypted: keep it secret\n" +
         crypto::base64_encode(record) + "\n";
}

std::expected<SecretKey, std::string> parse_secret_key(std::string_view text) {
  auto record = crypto::base64_decode(second_line(text));
  // The exact length is settled first; the comparisons and copies below rely on it to stay inside
  // the record.
  if (!record || record->size() != kSecretRecord)
    return std::unexpected(std::string("not a minisign secret key file"));
  if (record->compare(0, 2, "Ed") != 0 || record->compare(4, 2, "B2") != 0)
    return std::unexpected(std::string("unsupported secret key algorithm"));
  if (record->compare(2, 2, std::string("\0\0", 2)) != 0)
    return std::unexpected(
        std::string("the secret key is protected by a password; make keys without one"));

  SecretKey key;
  std::string_view rest = std::string_view(*record).substr(kHeader);
  // Copies the next field and steps past it, so the calls must follow the record's order. The four
  // fields take 8 + 32 + 32 + 32 = 104 bytes, just what is left after the header.
  auto take = [&rest](auto& out) {
    std::memcpy(out.data(), rest.data(), out.size());
    rest.remove_prefix(out.size());
  };
  take(key.key_id);
  take(key.seed);
  take(key.public_key);
  std::array<std::uint8_t, 32> checksum{};
  take(checksum);

  // Unencrypted keys from minisign 0.11 carry no checksum (all zero bytes).
  const bool no_checksum =
      std::all_of(checksum.begin(), checksum.end(), [](std::uint8_t byte) { return byte == 0; });
  if (!no_checksum && checksum != crypto::blake2b256(checksum_input(key)))
    return std::unexpected(std::string("the secret key's checksum does not match"));
  // Deriving the public key again catches a seed and public key that don't belong together, even
  // in a file without a checksum.
  auto derived = crypto::ed25519_public_key(key.seed);
  if (!derived) return std::unexpected(derived.error());
  if (*derived != key.public_key)
    return std::unexpected(std::string("the secret key does not match its public key"));
  return key;
}

std::expected<std::string, std::string> sign_document(std::string_view document,
                                                      const SecretKey& key,
                                                      std::string_view trusted_comment) {
  // The signature file is read line by line, and a break in the comment would shift the global
  // signature off its line.
  if (trusted_comment.find_first_of("\r\n") != std::string_view::npos)
    return std::unexpected(std::string("the trusted comment must be a single line"));

  // What gets signed is the document's 64-byte BLAKE2b-512 digest, as the "ED" format requires,
  // not the document itself.
  const auto digest = crypto::blake2b512(document);
  auto signature = crypto::ed25519_sign(key.seed, as_text(digest));
  if (!signature) return std::unexpected(signature.error());
  // The second signature covers the first one followed by the comment, without its "trusted
  // comment: " label, so neither can be exchanged alone.
  std::string covered(as_text(*signature));
  covered += trusted_comment;
  auto global = crypto::ed25519_sign(key.seed, covered);
  if (!global) return std::unexpected(global.error());

  // The capital D marks a prehashed signature; key files carry "Ed".
  std::string signature_bytes = "ED";
  signature_bytes += as_text(key.key_id);
  signature_bytes += as_text(*signature);
  return "untrusted comment: signature from corvane publisher key " + key_id_text(key.key_id) +
         "\n" + crypto::base64_encode(signature_bytes) + "\n" +
         "trusted comment: " + std::string(trusted_comment) + "\n" +
         crypto::base64_encode(as_text(*global)) + "\n";
}

}  // namespace corvane::publish
