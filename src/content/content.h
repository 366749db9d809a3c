// The signed content package: the catalogue, links, launcher texts, art and
// translations the page shows. The last complete package is kept in a cache
// of files named by their SHA-256 digest, so an unfinished refresh never
// damages the package in use.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/events.h"

namespace corvane {

struct FileEntry {
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::uint64_t size = 0;
};

struct ContentManifest {
  std::uint32_t version = 0;
  std::map<std::string, FileEntry> files;  // in ascending byte order of the names
};

inline constexpr std::uint64_t kMaxManifestBytes = 256 * 1024;
inline constexpr std::uint64_t kMaxSignatureBytes = 4096;
inline constexpr std::uint64_t kMaxEntryBytes = 4 * 1024 * 1024;
inline constexpr std::uint64_t kMaxPackageBytes = 32 * 1024 * 1024;

// "a"-"z", "0"-"9", "-", "_", ".", "/"; not empty; no "..".
bool is_entry_name(std::string_view name);

// Verifies the signature, then parses the very bytes it covered, then checks
// the version, each entry and the total. Fails with the design's texts.
std::expected<ContentManifest, std::string> check_manifest(std::string_view manifest_bytes,
                                                           std::string_view signature_text);

// The parsing and checking half of `check_manifest`, for bytes already verified.
std::expected<ContentManifest, std::string> read_verified_manifest(std::string_view manifest_bytes);

// The bytes of one manifest entry, checked against it, or the failure text.
using EntryReader = std::function<std::expected<std::string, std::string>(const std::string& name,
                                                                          const FileEntry& entry)>;

// Reads entries from the cache folder's "files", checking length and digest.
EntryReader cache_reader(const std::string& cache_folder);

// The page's `Content`, from the entries `read` hands over.
std::expected<Json, std::string> build_content(const ContentManifest& manifest,
                                               const EntryReader& read);

inline constexpr std::string_view kContentFolder = "content";

// The content cache folder ("content" in the local data folder); not created.
std::expected<std::string, std::string> content_cache_folder();

// The same folder, made a real folder of the launcher's before it is read or
// written (see made_local_folder); the error is "no cache folder".
std::expected<std::string, std::string> made_content_cache_folder();

// Commands: the cached package, or a freshly synchronised one; null on any failure.
Json cached_content();
Json sync_content();

}  // namespace corvane
