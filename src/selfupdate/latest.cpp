/*
 * Turns the bytes of the update feed into an offer, or into the reason for refusing it. The
 * signature is checked over the raw bytes before they are parsed as JSON; then come the two
 * versions and the installer's name, digest and size. Only a feed that passes them all and names a
 * higher version yields a Latest. An equal or lower version gives an empty optional, which is a
 * success and not an error.
 */
#include "selfupdate/latest.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "common/strict_json.h"

namespace corvane::selfupdate {
namespace {

using nlohmann::json;

// Empty text passes too, so the caller checks the length as well.
bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool is_decimal(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Returns a pointer into `object`, valid only while that object lives and stays unchanged.
// `problem` is written only when the result is null.
const json* member(const json& object, const char* name, std::string& problem) {
  auto it = object.find(name);
  if (it == object.end()) {
    problem = "missing member \"" + std::string(name) + "\"";
    return nullptr;
  }
  return &*it;
}

std::expected<std::string, std::string> text_member(const json& object, const char* name) {
  std::string problem;
  const json* value = member(object, name, problem);
  if (value == nullptr) return std::unexpected(problem);
  if (!value->is_string()) return std::unexpected("\"" + std::string(name) + "\" is not a string");
  return value->get<std::string>();
}

std::expected<Latest, std::string> parse_latest(std::string_view feed) {
  auto parsed = parse_json_strict(feed);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) return std::unexpected(std::string("the feed is not an object"));
  Latest latest;
  // Each pair joins a member's name to the field it fills, so the first member that is missing or
  // not a string ends the parse with its own message.
  for (auto [name, out] : {std::pair{"version", &latest.version}, std::pair{"file", &latest.file},
                           std::pair{"sha256", &latest.sha256}}) {
    auto text = text_member(*parsed, name);
    if (!text) return std::unexpected(text.error());
    *out = std::move(*text);
  }
  std::string problem;
  const json* size = member(*parsed, "size", problem);
  if (size == nullptr) return std::unexpected(problem);
  // A negative or fractional size is refused here, before the conversion to uint64_t could distort
  // it.
  if (!size->is_number_unsigned()) {
    return std::unexpected(std::string("\"size\" is not an unsigned number"));
  }
  latest.size = size->get<std::uint64_t>();
  return latest;
}

// The lower bound on the size also matters to the download, which divides by it to work out the
// percentage. The digest must be lower-case because it is later compared as text with the computed
// one.
bool names_a_fitting_installer(const Latest& latest) {
  return is_installer_name(latest.file) && latest.sha256.size() == 64 &&
         is_lower_hex(latest.sha256) && latest.size >= 1 && latest.size <= kMaxInstallerBytes;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version version{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < version.size(); ++i) {
    const std::size_t end = i + 1 < version.size() ? text.find('.', start) : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view part = text.substr(start, end - start);
    if (!is_decimal(part)) return std::nullopt;
    const auto [ptr, error] = std::from_chars(part.data(), part.data() + part.size(), version[i]);
    // is_decimal has already limited the part to digits, so what is caught here is a number too
    // large for 64 bits.
    if (error != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    start = end + 1;
  }
  return version;
}

// The name becomes part of both the download URL and a path in the update folder. With no slash,
// backslash or colon allowed, it cannot point outside that folder. The shortest name that passes
// has five bytes, such as "a.exe", since ".exe" itself starts with a dot.
bool is_installer_name(std::string_view name) {
  if (name.size() < 4 || name.size() > 100 || name.front() == '.' || !name.ends_with(".exe")) {
    return false;
  }
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

std::expected<std::optional<Latest>, std::string> check_feed(std::string_view feed,
                                                             std::string_view signature_text,
                                                             const signature::PublicKey& key,
                                                             std::string_view own_version) {
  if (auto verified = signature::verify_signed(feed, signature_text, key); !verified) {
    return std::unexpected(verified.error());
  }
  return read_feed(feed, own_version);
}

std::expected<std::optional<Latest>, std::string> read_feed(std::string_view feed,
                                                            std::string_view own_version) {
  auto latest = parse_latest(feed);
  if (!latest) return std::unexpected(latest.error());
  const auto offered = parse_version(latest->version);
  const auto own = parse_version(own_version);
  // An unreadable version of the running launcher is an error as well, since nothing could be
  // compared with it.
  if (!offered || !own) {
    return std::unexpected("unexpected version " + latest->version + " (this is " +
                           std::string(own_version) + ")");
  }
  if (!names_a_fitting_installer(*latest)) {
    return std::unexpected(std::string("the feed names an unexpected installer"));
  }
  // Array comparison is lexicographic: number by number, major first.
  if (*offered > *own) return std::optional<Latest>(std::move(*latest));
  return std::optional<Latest>();
}

}  // namespace corvane::selfupdate
