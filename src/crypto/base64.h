// Base64 (RFC 4648): the standard alphabet with "=" padding, and the URL-safe
// alphabet without padding. Decoding is strict: the text must be exactly what
// the encoder would have written for some bytes (no white space, no line
// breaks, correct padding, unused bits zero), else it gives nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::crypto {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace corvane::crypto
