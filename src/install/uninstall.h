// Uninstalling a game in two steps: the prompt tells the page what will be
// freed and how many of the player's files stay, the job then removes the
// game's files with the manifest the prompt found. The player's own files
// (saves, screenshots, mods) are never touched.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "auth/auth_state.h"
#include "common/events.h"
#include "guard/guard.h"
#include "install/jobs.h"

namespace corvane {

struct UninstallPrompt {
  std::string game;
  std::string dir;
  std::uint64_t bytes = 0;
  std::uint64_t kept = 0;
};

Json uninstall_prompt_json(const UninstallPrompt& prompt);

// Finds the manifest of the folder's release and keeps it for the job; the
// error key on failure.
std::expected<UninstallPrompt, std::string> prepare_uninstall(AuthState& auth, Jobs& jobs,
                                                              std::string_view game,
                                                              const std::string& dir);

// Runs the prepared uninstall of this game and folder as a job; how many of
// the player's files stayed, or the error key.
std::expected<std::uint64_t, std::string> uninstall_game(Jobs& jobs, Guard& guard,
                                                         EventSink& events, std::string_view game,
                                                         const std::string& dir);

}  // namespace corvane
