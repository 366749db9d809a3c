/*
 * Turns the bytes of a content manifest into a checked list of files. The signature is verified
 * over the raw bytes before any JSON is parsed, then the structure is read, and last the version,
 * names, digests and sizes are judged. The first problem ends the work with its text, so a caller
 * never gets a partly filled manifest.
 */
#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "content/content.h"
#include "signature/signature.h"

namespace corvane {
namespace {

using nlohmann::json;

std::string missing(std::string_view member) {
  return "missing member \"" + std::string(member) + "\"";
}

std::expected<FileEntry, std::string> parse_entry(const json& value) {
  if (!value.is_object()) return std::unexpected(std::string("a file entry is not an object"));
  auto sha = value.find("sha256");
  auto size = value.find("size");
  if (sha == value.end()) return std::unexpected(missing("sha256"));
  if (size == value.end()) return std::unexpected(missing("size"));
  if (!sha->is_string()) return std::unexpected(std::string("\"sha256\" is not a string"));
  // Refuses -1 and 1.0, and also an integer too large for 64 bits, which the parser stores as a
  // floating-point number.
  if (!size->is_number_unsigned()) {
    return std::unexpected(std::string("\"size\" is not an unsigned integer"));
  }
  return FileEntry{sha->get<std::string>(), size->get<std::uint64_t>()};
}

std::expected<ContentManifest, std::string> parse_manifest(std::string_view bytes) {
  auto parsed = parse_json_strict(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) return std::unexpected(std::string("the manifest is not an object"));
  auto version = parsed->find("version");
  auto files = parsed->find("files");
  if (version == parsed->end()) return std::unexpected(missing("version"));
  if (files == parsed->end()) return std::unexpected(missing("files"));
  // Compared as 64 bits before narrowing: 4294967297 would otherwise become 1 and pass for a known
  // version. The type test comes first because `get` throws on a string.
  if (!version->is_number_unsigned() || version->get<std::uint64_t>() > UINT32_MAX) {
    return std::unexpected(std::string("\"version\" is not an unsigned 32-bit integer"));
  }
  if (!files->is_object()) return std::unexpected(std::string("\"files\" is not an object"));
  ContentManifest manifest{version->get<std::uint32_t>(), {}};
  for (const auto& [name, value] : files->items()) {
    auto entry = parse_entry(value);
    if (!entry) return std::unexpected(entry.error());
    // No name can be there already, since the strict parser refuses a repeated member.
    manifest.files.emplace(name, std::move(*entry));
  }
  return manifest;
}

// The digest becomes a file name in the cache, so allowing only these characters keeps the path
// inside its folder. Upper case is refused because the digest is later compared as text with a
// lower-case one.
bool is_lower_hex_digest(std::string_view digest) {
  return digest.size() == 64 &&
         digest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

bool is_entry_name(std::string_view name) {
  // Two dots in a row are refused anywhere, so "a..b" fails as well as "art/../x".
  return !name.empty() && name.find("..") == std::string_view::npos &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_./") ==
             std::string_view::npos;
}

std::expected<ContentManifest, std::string> check_manifest(std::string_view manifest_bytes,
                                                           std::string_view signature_text) {
  if (auto verified = signature::verify_published(manifest_bytes, signature_text); !verified) {
    return std::unexpected(verified.error());
  }
  return read_verified_manifest(manifest_bytes);
}

std::expected<ContentManifest, std::string> read_verified_manifest(
    std::string_view manifest_bytes) {
  auto manifest = parse_manifest(manifest_bytes);
  if (!manifest) return manifest;
  if (manifest->version != 1) {
    return std::unexpected("unknown content version " + std::to_string(manifest->version));
  }
  std::uint64_t total = 0;
  for (const auto& [name, entry] : manifest->files) {
    if (!is_entry_name(name) || !is_lower_hex_digest(entry.sha256) || entry.size > kMaxEntryBytes) {
      return std::unexpected("rejected manifest entry " + name);
    }
    // Cannot overflow in practice: with entries capped at 4 MiB, it would take 2^42 of them. Eight
    // full-sized entries make exactly 32 MiB and still pass.
    total += entry.size;
  }
  if (total > kMaxPackageBytes) return std::unexpected(std::string("content package too large"));
  return manifest;
}

}  // namespace corvane
