// The manifest a download plan links to: fetched whole under a cap, matched
// against the hash the members area registered before its signature is even
// looked at, then checked and validated.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "install/download_plan.h"
#include "signature/signature.h"
#include "update/manifest.h"
#include "update/update_error.h"

namespace corvane {

struct FetchedManifest {
  update::GameManifest manifest;
  std::string body;       // the exact bytes, to be kept beside the game's other manifests
  std::string signature;  // the link's signature text
};

// Blocking, and never held to the download limit: at the lowest limit a
// manifest near its cap could not arrive within the request's time-out. A
// failed download (a body cut short included) is a `Download` error with the
// GET routine's text; a wrong hash, signature or content is a `Manifest` error.
std::expected<FetchedManifest, update::UpdateError> fetch_manifest(
    std::string_view base, const PlanLink& link, const signature::PublicKey& key);

}  // namespace corvane
