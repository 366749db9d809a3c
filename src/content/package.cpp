/*
 * Reads the files a manifest lists and assembles them into the one JSON document the page
 * receives. The builder gets bytes only through the reader it is handed, so it does not depend on
 * where they are stored; the cache reader here is one such source. Art becomes data URLs, while
 * translations and the three main documents are parsed as strict JSON. Any entry that cannot be
 * read or parsed fails the whole build.
 */
#include <nlohmann/json.hpp>

#include "common/launcher_folders.h"
#include "common/strict_json.h"
#include "content/content.h"
#include "crypto/base64.h"
#include "crypto/hash.h"
#include "platform/files.h"
#include "platform/path.h"

namespace corvane {
namespace {

// The path comes from the digest, not the entry's name, so entries with equal content share one
// file.
std::string entry_path(const std::string& cache, const FileEntry& entry) {
  return platform::join_path(platform::join_path(cache, "files"), entry.sha256);
}

std::expected<std::string, std::string> read_entry(const ContentManifest& manifest,
                                                   const EntryReader& read,
                                                   const std::string& name) {
  auto found = manifest.files.find(name);
  if (found == manifest.files.end()) return std::unexpected(name + " missing from manifest");
  return read(name, found->second);
}

std::expected<Json, std::string> read_json_entry(const ContentManifest& manifest,
                                                 const EntryReader& read, const std::string& name) {
  auto bytes = read_entry(manifest, read, name);
  if (!bytes) return std::unexpected(bytes.error());
  auto document = parse_ordered_json_strict(*bytes);
  if (!document) return std::unexpected(name + ": " + document.error());
  return std::move(*document);
}

// Expects lower-case names, as `is_entry_name` demands. Only the part after the last dot counts,
// and a name without a dot falls through to the last type.
std::string image_type(std::string_view name) {
  const auto dot = name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (extension == "png") return "image/png";
  if (extension == "jpg") return "image/jpeg";
  return "image/webp";
}

}  // namespace

std::expected<std::string, std::string> content_cache_folder() {
  auto local = local_data_folder();
  if (!local) return std::unexpected(std::string("no cache folder"));
  return platform::join_path(*local, kContentFolder);
}

std::expected<std::string, std::string> made_content_cache_folder() {
  // Asked first so that a missing local folder gives this fixed text instead of the system's.
  if (!local_data_folder()) return std::unexpected(std::string("no cache folder"));
  return made_local_folder({kContentFolder});
}

EntryReader cache_reader(const std::string& cache) {
  // Holds its own copy of the folder, since the reader may be called after the argument is gone.
  return [cache](const std::string& name,
                 const FileEntry& entry) -> std::expected<std::string, std::string> {
    // Never more than the manifest promised: a device or a grown file planted
    // there must not fill the memory.
    auto bytes = platform::read_file(entry_path(cache, entry), entry.size);
    if (!bytes) return std::unexpected(name + " not cached");
    // The read limit stops a longer file but not a shorter one, hence the length test; it also
    // spares hashing a file of the wrong size.
    if (bytes->size() != entry.size || crypto::sha256_hex(*bytes) != entry.sha256) {
      return std::unexpected(name + " does not match the manifest");
    }
    return std::move(*bytes);
  };
}

std::expected<Json, std::string> build_content(const ContentManifest& manifest,
                                               const EntryReader& read) {
  // Started as objects so that a package without art or translations yields {} and not null.
  Json images = Json::object();
  Json strings = Json::object();
  for (const auto& [name, entry] : manifest.files) {
    // The length test skips an entry named just "art/", which the name rules allow and which would
    // give an empty key.
    if (name.size() > 4 && name.starts_with("art/")) {
      auto bytes = read_entry(manifest, read, name);
      if (!bytes) return std::unexpected(bytes.error());
      const std::string key = name.substr(4);
      images[key] = "data:" + image_type(key) + ";base64," + crypto::base64_encode(*bytes);
    } else if (name.starts_with("strings/") && name.ends_with(".json")) {
      auto document = read_json_entry(manifest, read, name);
      if (!document) return std::unexpected(document.error());
      // Drops the 8 characters of "strings/" and the 5 of ".json": "strings/de.json" has 15,
      // leaving 2, "de". The two parts cannot overlap, so the length never goes below 0.
      strings[name.substr(8, name.size() - 8 - 5)] = std::move(*document);
    }
  }
  Json content;
  // All three are required; one absent from the manifest ends the build with "missing from
  // manifest".
  for (const char* part : {"catalog", "links", "launcher"}) {
    auto document = read_json_entry(manifest, read, std::string(part) + ".json");
    if (!document) return std::unexpected(document.error());
    content[part] = std::move(*document);
  }
  content["images"] = std::move(images);
  content["strings"] = std::move(strings);
  return content;
}

}  // namespace corvane
