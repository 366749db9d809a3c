/*
 * Decodes Minisign public keys and signature files and checks documents against them. Text is
 * split into lines, the base64 lines must decode to exact lengths, and fixed-size fields are then
 * cut off the front in order. Verification compares key id and algorithm, then makes two Ed25519
 * checks: one over the document's digest, one over the signature followed by the trusted comment.
 * No state is kept between calls, and each failure comes back as text.
 */
#include "signature/signature.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/text.h"
#include "crypto/base64.h"
#include "crypto/hash.h"

namespace corvane::signature {
namespace {

// The final space belongs to the prefix, so a line without it is refused.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::array<char, 2> kPrehashed = {'E', 'D'};
constexpr std::array<char, 2> kLegacy = {'E', 'd'};

// Lines split at "\n", each without a "\r" before it. A final newline ends the
// last line rather than starting an empty one.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "a\r\n\nb\n" gives "a", ""
  // and "b": blank lines inside the text keep their place, which matters because signature lines
  // are found by index.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Bad base64 and a wrong length fail alike. The exact length is what lets the callers cut fields
// off without further checks.
std::optional<std::string> decode_exact(std::string_view line, std::size_t size) {
  auto bytes = crypto::base64_decode(trim_ascii_space(line));
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

// Copies N bytes and moves the view past them. It does not check the length: the view must hold at
// least N bytes.
template <std::size_t N>
void take(std::string_view& bytes, std::array<std::uint8_t, N>& out) {
  std::memcpy(out.data(), bytes.data(), N);
  bytes.remove_prefix(N);
}

std::unexpected<std::string> bad_file(std::string_view e) {
  return std::unexpected("bad signature file: " + std::string(e));
}

std::unexpected<std::string> check_failed(std::string_view e) {
  return std::unexpected("signature check failed: " + std::string(e));
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view key_file_text) {
  // Later lines overwrite earlier ones, so a comment line above the key is passed over without
  // being examined.
  std::optional<std::string_view> key_line;
  for (std::string_view line : split_lines(key_file_text))
    if (!trim_ascii_space(line).empty()) key_line = line;
  if (!key_line) return std::unexpected(std::string(text::no_public_key));

  // Algorithm, key id and key make 42 bytes, which is 56 base64 characters.
  auto bytes = decode_exact(*key_line, 2 + 8 + 32);
  if (!bytes) return std::unexpected(std::string(text::invalid_encoding));
  if (bytes->compare(0, 2, "Ed") != 0)
    return std::unexpected(std::string(text::unsupported_algorithm));
  std::string_view rest = std::string_view(*bytes).substr(2);
  PublicKey key;
  take(rest, key.key_id);
  take(rest, key.key);
  return key;
}

// Checks form only: a decoded signature proves nothing until verify_signed accepts it. The first
// line is counted but its content is not examined.
std::expected<Signature, std::string> decode_signature(std::string_view signature_text) {
  const auto lines = split_lines(signature_text);
  // Four lines; anything after them must be blank, so that nothing rides along
  // unsigned in a file that otherwise verifies.
  if (lines.size() < 4) return bad_file(text::invalid_encoding);
  if (std::any_of(lines.begin() + 4, lines.end(),
                  [](std::string_view line) { return !trim_ascii_space(line).empty(); }))
    return bad_file(text::invalid_encoding);

  auto signature_bytes = decode_exact(lines[1], 2 + 8 + 64);
  if (!signature_bytes || !lines[2].starts_with(kTrustedPrefix))
    return bad_file(text::invalid_encoding);
  auto global_bytes = decode_exact(lines[3], 64);
  if (!global_bytes) return bad_file(text::invalid_encoding);

  Signature signature;
  signature.algorithm = {(*signature_bytes)[0], (*signature_bytes)[1]};
  // The legacy form is let through here and refused in verify_signed, so it is reported as a
  // failed check rather than a bad file.
  if (signature.algorithm != kPrehashed && signature.algorithm != kLegacy)
    return bad_file(text::unsupported_algorithm);
  std::string_view rest = std::string_view(*signature_bytes).substr(2);
  take(rest, signature.key_id);
  take(rest, signature.signature);
  // Kept exactly as written, inner and trailing spaces included, because the global signature
  // covers these bytes; trimming them would make a valid file fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::memcpy(signature.global_signature.data(), global_bytes->data(), 64);
  return signature;
}

std::expected<void, std::string> verify_signed(std::string_view document,
                                               const Signature& signature, const PublicKey& key) {
  // The id is a plain label that gives a clearer error for the wrong key. The proof lies in the
  // two checks below.
  if (signature.key_id != key.key_id) return check_failed(text::different_key);
  // A legacy signature covers the document itself; it is refused even when it
  // is valid, so that only one form of signature is ever trusted.
  if (signature.algorithm != kPrehashed) return check_failed(text::unexpected_algorithm);

  // The signed message is the 64-byte digest, not the document.
  const auto digest = crypto::blake2b512(document);
  const std::string_view digest_bytes(reinterpret_cast<const char*>(digest.data()), digest.size());
  if (!crypto::ed25519_verify(key.key, digest_bytes, signature.signature))
    return check_failed(text::verification_failed);

  // The global signature covers the 64 raw signature bytes and then the comment without its
  // prefix: a 10-byte comment makes 74 bytes. This ties the comment to this one signature, so it
  // cannot be moved to another.
  std::string covered(reinterpret_cast<const char*>(signature.signature.data()),
                      signature.signature.size());
  covered += signature.trusted_comment;
  if (!crypto::ed25519_verify(key.key, covered, signature.global_signature))
    return check_failed(text::verification_failed);
  return {};
}

std::expected<void, std::string> verify_signed(std::string_view document,
                                               std::string_view signature_text,
                                               const PublicKey& key) {
  auto signature = decode_signature(signature_text);
  if (!signature) return std::unexpected(signature.error());
  return verify_signed(document, *signature, key);
}

std::expected<void, std::string> verify_published(std::string_view document,
                                                  std::string_view signature_text) {
  // Decoding comes first, so a malformed signature is reported even when the key is unusable too.
  auto signature = decode_signature(signature_text);
  if (!signature) return std::unexpected(signature.error());
  auto key = publisher_key();
  if (!key) return std::unexpected(key.error());
  return verify_signed(document, *signature, *key);
}

}  // namespace corvane::signature
