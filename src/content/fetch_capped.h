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

}  // namespace corvane
