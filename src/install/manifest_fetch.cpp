/*
 * Downloads the manifest a plan links to and lets it through only when its SHA-256 matches the
 * link and its signature and content then pass the parser. The first step that fails ends the
 * call.
 */
#include "install/manifest_fetch.h"

#include "crypto/hash.h"
#include "update/http.h"

namespace corvane {

std::expected<FetchedManifest, update::UpdateError> fetch_manifest(
    std::string_view base, const PlanLink& link, const signature::PublicKey& key) {
  auto body = update::fetch_url(std::string(base) + link.url, std::nullopt,
                                update::kMaxManifestBytes, nullptr);
  if (!body) return std::unexpected(update::download_error(body.error()));
  if (crypto::sha256_hex(*body) != link.sha256) {
    return std::unexpected(update::manifest_error("not the one the members area registered"));
  }
  auto manifest = update::parse_signed_manifest(*body, link.signature, key);
  if (!manifest) return std::unexpected(update::manifest_error(manifest.error()));
  // The bytes are moved out unchanged once parsing is done with them, so they still fit the
  // signature stored next to them.
  return FetchedManifest{std::move(*manifest), std::move(*body), link.signature};
}

}  // namespace corvane
