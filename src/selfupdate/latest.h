// The signed feed that names the newest launcher and its installer, and the
// check that decides whether it is worth offering.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "signature/signature.h"

namespace corvane::selfupdate {

inline constexpr std::uint64_t kMaxFeedBytes = 16 * 1024;
inline constexpr std::uint64_t kMaxFeedSignatureBytes = 4096;
inline constexpr std::uint64_t kMaxInstallerBytes = 256ull * 1024 * 1024;

// The record "latest.json" holds.
struct Latest {
  std::string version;  // "{major}.{minor}.{patch}"
  std::string file;     // the installer's file name in the feed's folder
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// Major, minor, patch.
using Version = std::array<std::uint64_t, 3>;

// Three decimal unsigned numbers joined by "."; none for anything else.
std::optional<Version> parse_version(std::string_view text);

// A name the launcher may save and start: 4 to 100 bytes of ASCII letters,
// digits, "-", "_" and ".", ending in ".exe", not starting with ".".
bool is_installer_name(std::string_view name);

// The newer `Latest`, none when the feed's version is not newer than `own`,
// or the text of the first check that failed: the signature first, then the
// very bytes it covered as JSON, then the versions, then the installer.
std::expected<std::optional<Latest>, std::string> check_feed(std::string_view feed,
                                                             std::string_view signature_text,
                                                             const signature::PublicKey& key,
                                                             std::string_view own_version);

// The checks of `check_feed` after the signature, for a feed whose signature
// already held.
std::expected<std::optional<Latest>, std::string> read_feed(std::string_view feed,
                                                            std::string_view own_version);

}  // namespace corvane::selfupdate
