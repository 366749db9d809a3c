// A GET for a small file of the members area: the body, held to a byte cap,
// or the text the log and error details carry.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace corvane {

// 30-second time-out. Fails with "{url}: {status}" for a refusal,
// "{url}: too large" past `limit`, or the transport's own text.
std::expected<std::string, std::string> fetch_capped(const std::string& url, std::uint64_t limit);

// A signed document of the members area and its Minisign signature text.
struct SignedDocument {
  std::string bytes;
  std::string signature;
};

// The document at `url` and "{url}.minisig", each with `fetch_capped` and its
// own cap; the signature must be UTF-8 text ("{name}.minisig: invalid UTF-8").
// Nothing is verified here.
std::expected<SignedDocument, std::string> fetch_signed(const std::string& url, std::uint64_t limit,
                                                        std::uint64_t signature_limit);

}  // namespace corvane
