/*
 * Converts bytes to and from Base64 text in the standard and the URL-safe alphabet. Both encoders
 * share one routine and both decoders another; the public functions only choose the alphabet and
 * deal with padding. Each decoder builds its reverse table on its first call and keeps it for
 * later ones.
 */
#include "crypto/base64.h"

#include <array>
#include <cstdint>

namespace corvane::crypto {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

enum class Padding { With, Without };

std::string encode(std::string_view bytes, std::string_view alphabet, Padding padding) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters, the exact
  // padded length.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to uint8_t matter where char is signed: a byte such as 0xff would otherwise widen
    // to a negative number and overwrite the neighbouring bits.
    const std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                            std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                            std::uint8_t(bytes[i + 2]);
    out += alphabet[n >> 18];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  // One or two bytes may remain. The single byte "M" (0x4d) makes n 0x4d0000, which gives the
  // values 19 and 16, so "TQ", and then 3 - 1 = 2 padding signs.
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
  if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
  out += alphabet[n >> 18];
  out += alphabet[(n >> 12) & 63];
  if (rest == 2) out += alphabet[(n >> 6) & 63];
  if (padding == Padding::With) out.append(3 - rest, '=');
  return out;
}

std::array<std::int8_t, 256> reverse_table(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  // Zero cannot mark a foreign character, because it is the value of "A".
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[std::uint8_t(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

// `text` holds no padding here; its length decides how many bytes the last
// group carries, and the bits beyond them must be zero.
std::optional<std::string> decode_unpadded(std::string_view text,
                                           const std::array<std::int8_t, 256>& table) {
  // One character beyond whole groups carries 6 bits, too few for a byte, so no encoder writes
  // such a length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const std::int8_t value = table[std::uint8_t(c)];
    if (value < 0) return std::nullopt;
    // Old bits are never cleared; they leave at the top of the unsigned word. Only the lowest
    // count bits are still waiting to be written.
    bits = bits << 6 | std::uint32_t(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  // Here count is 0, 2 or 4. "TQ" leaves four zero bits and decodes to "M"; "TR" would give the
  // same byte but leaves 0001, so it is refused.
  if ((bits & ((1u << count) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  return encode(bytes, kStandard, Padding::With);
}

std::optional<std::string> base64_decode(std::string_view text) {
  static const auto table = reverse_table(kStandard);
  if (text.size() % 4 != 0) return std::nullopt;
  // At most two signs are removed. A third one stays in the text and is refused by the table, as
  // in "A===".
  std::size_t padding = 0;
  while (padding < 2 && text.size() > padding && text[text.size() - 1 - padding] == '=') ++padding;
  return decode_unpadded(text.substr(0, text.size() - padding), table);
}

std::string base64url_encode(std::string_view bytes) {
  return encode(bytes, kUrlSafe, Padding::Without);
}

std::optional<std::string> base64url_decode(std::string_view text) {
  static const auto table = reverse_table(kUrlSafe);
  return decode_unpadded(text, table);
}

}  // namespace corvane::crypto
