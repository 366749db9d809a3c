// The library listing: every game the launcher can see right now, the added
// folders that are broken, and games elsewhere the player may add. Computed
// afresh on every call; nothing about games is cached.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/events.h"
#include "library/found_games.h"
#include "library/game_folder.h"

namespace corvane {

class Guard;

enum class ProblemKind { Missing, NotAGame };

struct FolderProblem {
  ProblemKind kind = ProblemKind::Missing;
  std::string dir;
};

struct ScanAnswer {
  std::vector<InstalledGame> games;  // library entries, then added folders, then Steam copies
  std::vector<FolderProblem> problems;
  std::vector<FoundGame> found;
};

Json scan_answer_json(const ScanAnswer& answer);

// Finishes interrupted changes first, then lists. Never fails: whatever cannot
// be determined is left out or null. Logs the summary line when it changed
// since the previous scan of this process.
ScanAnswer scan_installs(Guard& guard, std::span<const std::uint32_t> steam_app_ids);

// "{g} game(s), {p} problem(s), {f} found elsewhere: {list}".
std::string scan_summary(const ScanAnswer& answer);

}  // namespace corvane
