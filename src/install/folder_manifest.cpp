/*
 * Looks up a kept manifest by the release's game and label, and asks the members area when that
 * gives nothing. Both routes need the publisher key, so it is read first, and failing to read it
 * ends the call even if a copy is kept. The network route requests a plan, fetches the manifest it
 * links to, and keeps the body with its signature for later calls.
 */
#include "install/folder_manifest.h"

#include "common/build_settings.h"
#include "common/error_key.h"
#include "install/download_plan.h"
#include "install/manifest_fetch.h"
#include "signature/signature.h"
#include "update/manifest_store.h"

namespace corvane {
namespace {

using Found = std::expected<std::shared_ptr<const update::GameManifest>, std::string>;

Found from_members_area(AuthState& auth, const InstalledRelease& release,
                        const signature::PublicKey& key) {
  auto plan = request_plan(auth, {release.game, release.edition, release.label, true, false});
  if (!plan) return std::unexpected(plan.error());
  if (!plan->installed) return std::unexpected(std::string(keys::repair_unavailable));
  auto base = members_base();
  if (!base) return std::unexpected(error_with_detail(keys::generic, base.error()));
  auto fetched = fetch_manifest(*base, plan->installed->manifest, key);
  if (!fetched) return std::unexpected(fetched.error().key());
  // A manifest of another release would list other files, and a folder checked against it would be
  // judged by the wrong contents.
  if (fetched->manifest.game != release.game || fetched->manifest.label != release.label) {
    return std::unexpected(std::string(keys::repair_unavailable));
  }
  // Keeping the copy is optional: without a manifests folder the fetched manifest is still
  // returned.
  if (auto dir = update::manifests_dir()) {
    update::keep_manifest(*dir, release.game, release.label, fetched->body, fetched->signature);
  }
  return std::make_shared<const update::GameManifest>(std::move(fetched->manifest));
}

}  // namespace

Found manifest_for_folder(AuthState& auth, const InstalledRelease& release) {
  auto key = signature::publisher_key();
  if (!key) return std::unexpected(error_with_detail(keys::generic, key.error()));
  if (auto dir = update::manifests_dir()) {
    if (auto kept = update::load_cached_manifest(*dir, release.game, release.label, *key)) {
      return std::make_shared<const update::GameManifest>(std::move(*kept));
    }
  }
  return from_members_area(auth, release, *key);
}

}  // namespace corvane
