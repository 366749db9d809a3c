// The PC identifier sent to the members area in X-AG-PC: a digest of the
// machine's identifier, so the machine's own value never leaves the PC.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// 20 characters ending in ":", so the digest differs from any other use of
// the machine identifier.
inline constexpr std::string_view kPcIdPrefix = "ashgrove-corvane-pc:";

// SHA-256 (lower-case hex) of the prefix and the identifier trimmed and with
// ASCII letters in lower case; none for an identifier that is empty once trimmed.
std::optional<std::string> pc_id_from(std::string_view machine_id);

// This machine's, computed on first use; none when the system has no identifier.
const std::optional<std::string>& pc_id();

}  // namespace corvane
