/*
 * Changes nothing: saved_ stays empty and nothing is restored.
 */
#include "support/steam_folder.h"

namespace corvane::test {

SteamFolder::SteamFolder(const std::filesystem::path&) {}

SteamFolder::~SteamFolder() = default;

}  // namespace corvane::test
