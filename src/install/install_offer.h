// What the launcher can offer for a game before anything is downloaded: the
// members area's offer for an account and folder, and the install prompt that
// names the target folder, the space it needs and what stands in its way.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth_state.h"
#include "common/events.h"
#include "install/jobs.h"
#include "install/prepared.h"
#include "update/update_error.h"

namespace corvane {

class Shell;

inline constexpr std::uint64_t kSpaceMargin = 256ull * 1024 * 1024;

// The `Space` error when `free` bytes (none when they could not be read) do
// not hold the bytes to write plus the margin.
std::optional<update::UpdateError> space_shortfall(std::uint64_t to_write,
                                                   std::optional<std::uint64_t> free);

struct GameOffer {
  bool up_to_date = false;
  std::optional<PlanRelease> release;
  std::vector<ReleaseNote> notes;
};

// The notes as the page shows them: no blank ones, at most five, each cut.
std::vector<ReleaseNote> notes_for_display(const std::vector<ReleaseNote>& notes);

// What the folder checks find for an install target.
struct FolderCheck {
  std::optional<std::uint64_t> free;
  std::optional<std::string> problem;
};
FolderCheck check_install_folder(const std::string& target, std::uint64_t needed);

// The program's name without ".exe", when it is a usable folder name.
std::optional<std::string> install_folder_name(std::string_view exe);

// Commands; failures are error keys. A prompt's problem does not fail them.
std::expected<GameOffer, std::string> game_offer(AuthState& auth, const std::string& game,
                                                 const std::optional<std::string>& dir,
                                                 const std::optional<std::string>& edition);
std::expected<InstallPrompt, std::string> prepare_install(AuthState& auth, Jobs& jobs,
                                                          const std::string& game,
                                                          const std::string& edition);
std::expected<std::optional<InstallPrompt>, std::string> choose_install_dir(
    Shell& shell, Jobs& jobs, const std::string& title);

Json offer_json(const GameOffer& offer);
Json prompt_json(const InstallPrompt& prompt);

}  // namespace corvane
