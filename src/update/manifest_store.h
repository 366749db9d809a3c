// The kept copies of game manifests, so that Verify can run later without the
// members area: "{label}.json" and its signature in a folder per game.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "signature/signature.h"
#include "update/manifest.h"

namespace corvane::update {

// "manifests" in the launcher's local data folder. Not created here.
std::expected<std::string, std::string> manifests_dir();

// "{dir}/{game}/{label}.json"; none when the game id is not a usable folder
// name or the label is not a release label: such a manifest is not kept.
std::optional<std::string> manifest_path(std::string_view dir, std::string_view game,
                                         std::string_view label);

// The signature beside a kept manifest: "{label}.json.minisig".
std::string signature_path(std::string_view manifest_path);

// Writes the signature, then the manifest, each whole. A failure is only
// logged: keeping a copy is never a reason for a job to fail.
void keep_manifest(std::string_view dir, std::string_view game, std::string_view label,
                   std::string_view body, std::string_view signature_text);

// The kept manifest of exactly this game and label, checked and validated
// again; none on any failure.
std::optional<GameManifest> load_cached_manifest(std::string_view dir, std::string_view game,
                                                 std::string_view label,
                                                 const signature::PublicKey& key);

}  // namespace corvane::update
