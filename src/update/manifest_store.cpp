/*
 * Stores a manifest's text and its signature's text under a path built from game and label, and
 * turns them back into a GameManifest on request. Saving and loading both go through
 * manifest_path, so they agree on the location and turn down the same names, and both require the
 * two folders to be plain. A loaded copy counts only after parse_signed_manifest has accepted its
 * bytes and the game and label inside equal those asked for. No state is held between calls.
 */
#include "update/manifest_store.h"

#include "common/folder_name.h"
#include "common/launcher_folders.h"
#include "common/mask.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/path.h"
#include "update/owner.h"

namespace corvane::update {
namespace {

// A kept manifest is read back only through a folder the launcher made: a
// link planted in its place could point the launcher at anything.
std::expected<void, std::string> require_plain_folder(const std::string& path) {
  if (!is_plain_folder(path)) return std::unexpected(path + " is not a folder");
  return {};
}

std::expected<void, std::string> write_whole(const std::string& path, std::string_view bytes) {
  auto written = platform::write_file_atomic(path, path + ".tmp", bytes);
  if (!written) return std::unexpected(written.error().text());
  return {};
}

// The folders are created first because the plain-folder test also fails for a missing path. If
// the second write fails, the signature may stand alone, which load_cached_manifest treats as no
// manifest at all.
std::expected<void, std::string> write_both(std::string_view dir, const std::string& path,
                                            std::string_view body,
                                            std::string_view signature_text) {
  const std::string folder(platform::parent_path(path));
  if (auto made = platform::create_folders(folder); !made) {
    return std::unexpected(made.error().text());
  }
  for (const std::string& real : {std::string(dir), folder}) {
    if (auto checked = require_plain_folder(real); !checked) return checked;
  }
  // The signature first: a manifest is never on disk without its signature.
  if (auto sig = write_whole(signature_path(path), signature_text); !sig) return sig;
  return write_whole(path, body);
}

// The manifest's size limit bounds the signature file too. The reason for a failed read is
// dropped, since the caller only needs to know that no copy is available.
std::optional<std::string> read_kept(const std::string& path) {
  auto bytes = platform::read_file(path, kMaxManifestBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

std::expected<std::string, std::string> manifests_dir() {
  auto local = local_data_folder();
  if (!local) return std::unexpected(local.error());
  return platform::join_path(*local, "manifests");
}

// Both names are checked before they become parts of a path, so neither saving nor loading builds
// a path from an unusable one.
std::optional<std::string> manifest_path(std::string_view dir, std::string_view game,
                                         std::string_view label) {
  if (!is_usable_folder_name(game) || !is_release_label(label)) return std::nullopt;
  return platform::join_path(platform::join_path(dir, game), std::string(label) + ".json");
}

std::string signature_path(std::string_view manifest_path) {
  return std::string(manifest_path) + ".minisig";
}

void keep_manifest(std::string_view dir, std::string_view game, std::string_view label,
                   std::string_view body, std::string_view signature_text) {
  const auto path = manifest_path(dir, game, label);
  if (!path) return;
  if (auto kept = write_both(dir, *path, body, signature_text); !kept) {
    log::warn(log::target::install,
              mask_profile("couldn't keep the manifest of " + std::string(game) + " (" +
                           kept.error() + "); Verify will need the members area"));
  }
}

std::optional<GameManifest> load_cached_manifest(std::string_view dir, std::string_view game,
                                                 std::string_view label,
                                                 const signature::PublicKey& key) {
  const auto path = manifest_path(dir, game, label);
  if (!path) return std::nullopt;
  const std::string folder(platform::parent_path(*path));
  if (!require_plain_folder(std::string(dir)) || !require_plain_folder(folder)) return std::nullopt;
  const auto signature_text = read_kept(signature_path(*path));
  const auto body = read_kept(*path);
  if (!signature_text || !body) return std::nullopt;
  auto manifest = parse_signed_manifest(*body, *signature_text, key);
  // The signature covers the text, not the place it was found: a signed manifest of another
  // release copied to this path would still parse, so its own game and label must match.
  if (!manifest || manifest->game != game || manifest->label != label) return std::nullopt;
  return std::move(*manifest);
}

}  // namespace corvane::update
