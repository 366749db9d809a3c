/*
 * Brings the launcher's content package up to date and builds it as JSON. A sync fetches the
 * signed manifest, checks it, gathers each listed entry from the cache or the server, builds the
 * content in memory and only then stores the new manifest and signature. The cached path starts
 * from the stored manifest and signature and puts them through the same check. Inside, failures
 * travel as text in std::expected; callers outside see only a null JSON value.
 */
#include <algorithm>
#include <set>

#include "common/build_settings.h"
#include "common/launcher_folders.h"
#include "common/text.h"
#include "content/content.h"
#include "content/fetch_capped.h"
#include "crypto/hash.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/own_folder.h"
#include "platform/path.h"

namespace corvane {
namespace {

std::expected<void, std::string> write_whole(const std::string& path, std::string_view bytes) {
  auto written = platform::write_file_atomic(path, path + ".tmp", bytes);
  if (!written) return std::unexpected(written.error().text());
  return {};
}

// Every entry's bytes by name, checked against its digest: from the cache
// where they are already there, else downloaded and written to it. Kept in
// memory, so that building the Content reads and hashes nothing again.
std::expected<std::map<std::string, std::string>, std::string> gather_entries(
    const std::string& base, const std::string& files, const ContentManifest& manifest) {
  std::map<std::string, std::string> entries;
  for (const auto& [name, entry] : manifest.files) {
    // Cache files are named by digest, not by entry name. An entry that a new package leaves
    // unchanged is therefore found again, and two entries with equal bytes share one file.
    const std::string path = platform::join_path(files, entry.sha256);
    auto cached = platform::read_file(path, entry.size);
    // A missing, unreadable or altered file is no error: it falls through to the download, which
    // then replaces it under the same name.
    if (cached && crypto::sha256_hex(*cached) == entry.sha256) {
      entries.emplace(name, std::move(*cached));
      continue;
    }
    auto body = fetch_capped(base + "/launcher/content/files/" + entry.sha256, entry.size);
    if (!body) return std::unexpected(body.error());
    // The expected size and digest come from the manifest, not from the server's answer. Bytes
    // that differ reach neither the cache nor the map, and one bad entry ends the whole sync.
    if (body->size() != entry.size || crypto::sha256_hex(*body) != entry.sha256) {
      return std::unexpected(name + ": download does not match the signed manifest");
    }
    // The write must come before the move below, which takes the bytes out of body. A failed write
    // ends the sync even though the bytes are in memory, since a stored manifest must not name an
    // entry that was never stored.
    if (auto written = write_whole(path, *body); !written) return std::unexpected(written.error());
    entries.emplace(name, std::move(*body));
  }
  return entries;
}

// Entry files that no entry of the new package names go; sub-folders and
// links stay.
void remove_unlisted_files(const std::string& files, const ContentManifest& manifest) {
  // The transparent comparison std::less<> lets the callback look up a string_view without
  // building a string for each file in the folder.
  std::set<std::string, std::less<>> keep;
  for (const auto& [name, entry] : manifest.files) keep.insert(entry.sha256);
  (void)platform::remove_files_except(files,
                                      [&](std::string_view name) { return keep.contains(name); });
}

std::expected<Json, std::string> synchronise() {
  auto base = members_base();
  if (!base) return std::unexpected(base.error());
  const std::string folder_url = *base + "/launcher/content/";
  auto signed_manifest =
      fetch_signed(folder_url + "manifest.json", kMaxManifestBytes, kMaxSignatureBytes);
  if (!signed_manifest) return std::unexpected(signed_manifest.error());
  // Nothing in the manifest is used before this check passes. The raw bytes are kept beside the
  // parsed form, because the cache stores them unchanged for cached_content to check again.
  auto manifest = check_manifest(signed_manifest->bytes, signed_manifest->signature);
  if (!manifest) return std::unexpected(manifest.error());

  auto cache = made_content_cache_folder();
  if (!cache) return std::unexpected(cache.error());
  auto made = made_local_folder({kContentFolder, "files"});
  if (!made) return std::unexpected(made.error());
  const std::string files = *made;
  auto entries = gather_entries(*base, files, *manifest);
  if (!entries) return std::unexpected(entries.error());
  // Each entry is read once while building, so its bytes can move into the Content.
  auto content = build_content(*manifest, [&](const std::string& name, const FileEntry&) {
    return std::expected<std::string, std::string>(std::move(entries->at(name)));
  });
  if (!content) return content;
  // Only now, with every entry in place, does the cache move to the new package.
  if (auto written =
          write_whole(platform::join_path(*cache, "manifest.json"), signed_manifest->bytes);
      !written) {
    return std::unexpected(written.error());
  }
  if (auto written = write_whole(platform::join_path(*cache, "manifest.json.minisig"),
                                 signed_manifest->signature);
      !written) {
    return std::unexpected(written.error());
  }
  // Removal comes last: until the new manifest and signature are stored, the old ones may still
  // need the entry files that this deletes.
  remove_unlisted_files(files, *manifest);
  return content;
}

}  // namespace

// Turns each failure of synchronise into one warning in the log and a null value, so a caller has
// to test for null, not for an error.
Json sync_content() {
  auto content = synchronise();
  if (content) return std::move(*content);
  log::warn(log::target::content, "content sync skipped: " + content.error());
  return nullptr;
}

Json cached_content() {
  auto cache = made_content_cache_folder();
  if (!cache) return nullptr;
  auto manifest_bytes = platform::read_file(platform::join_path(*cache, "manifest.json"));
  auto signature = platform::read_file(platform::join_path(*cache, "manifest.json.minisig"));
  // Either file missing, as before the first successful sync, gives null without a log line. The
  // signature must also be UTF-8 before it is handed on as text.
  if (!manifest_bytes || !signature || !is_utf8(*signature)) return nullptr;
  auto manifest = check_manifest(*manifest_bytes, *signature);
  if (!manifest) return nullptr;
  auto content = build_content(*manifest, cache_reader(*cache));
  return content ? std::move(*content) : Json(nullptr);
}

}  // namespace corvane
