#include "app/commands.h"

#include <array>

#include "auth/auth_state.h"
#include "content/content.h"
#include "diagnostics/ui_log.h"
#include "install/jobs.h"
#include "install/release_feed.h"
#include "news/news.h"
#include "settings/settings.h"

namespace corvane {
namespace {

// Commands whose module this build does not have yet answer so in plain text:
// no error key, no invented result.
Answer not_built(App&, const Args& args) {
  return std::unexpected(std::string(args.command()) +
                         " is not available in this version of the launcher yet");
}

template <class T, class ToJson>
Answer answer(std::expected<T, std::string> result, ToJson to_json) {
  if (!result) return std::unexpected(std::move(result.error()));
  return to_json(*result);
}

Answer get_settings_command(App&, const Args&) {
  return view_json(get_settings());
}

Answer set_show_adult_command(App&, const Args& args) {
  auto value = args.boolean("value");
  if (!value) return std::unexpected(value.error());
  return answer(set_show_adult(*value), view_json);
}

Answer set_download_limit_command(App& app, const Args& args) {
  auto value = args.unsigned_integer("value");
  if (!value) return std::unexpected(value.error());
  return answer(set_download_limit(app.state.throttle, *value), view_json);
}

Answer ui_log_command(App&, const Args& args) {
  auto message = args.string("message");
  if (!message) return std::unexpected(message.error());
  ui_log(*message);
  return nullptr;
}

Answer take_pending_game_command(App& app, const Args&) {
  std::lock_guard hold(app.state.pending_game.lock);
  auto game = std::exchange(app.state.pending_game.game, std::nullopt);
  return game ? Json(*game) : Json(nullptr);
}

Answer current_job_command(App& app, const Args&) {
  auto progress = current_job(app.state.jobs);
  return progress ? progress_json(*progress) : Json(nullptr);
}

Answer pause_job_command(App& app, const Args& args) {
  auto paused = args.boolean("paused");
  if (!paused) return std::unexpected(paused.error());
  pause_job(app.state.jobs, app.events, *paused);
  return nullptr;
}

Answer cancel_job_command(App& app, const Args&) {
  cancel_job(app.state.jobs);
  return nullptr;
}

Answer cancel_sign_in_command(App& app, const Args&) {
  cancel_sign_in(app.state.auth);
  return nullptr;
}

Answer content_command(App&, const Args&) { return cached_content(); }

Answer sync_content_command(App&, const Args&) { return sync_content(); }

Answer news_command(App&, const Args&) { return news(); }

Answer public_releases_command(App&, const Args&) { return public_releases(); }

constexpr auto D = RunOn::Dispatcher;
constexpr auto P = RunOn::Pool;

constexpr std::array kCommands = {
    Command{"get_settings", P, get_settings_command},
    Command{"set_show_adult", P, set_show_adult_command},
    Command{"set_download_limit", P, set_download_limit_command},
    Command{"choose_library_dir", P, not_built},
    Command{"scan_installs", P, not_built},
    Command{"forget_folder", P, not_built},
    Command{"add_found_game", P, not_built},
    Command{"dismiss_found_game", P, not_built},
    Command{"locate_game", P, not_built},
    Command{"play_game", P, not_built},
    Command{"play_on_steam", P, not_built},
    Command{"open_folder", P, not_built},
    Command{"open_save_folder", P, not_built},
    Command{"open_log_folder", P, not_built},
    Command{"diagnostics", P, not_built},
    Command{"ui_log", D, ui_log_command},
    Command{"take_pending_game", D, take_pending_game_command},
    Command{"content", P, content_command},
    Command{"sync_content", P, sync_content_command},
    Command{"news", P, news_command},
    Command{"sign_in", P, not_built},
    Command{"cancel_sign_in", D, cancel_sign_in_command},
    Command{"sign_out", P, not_built},
    Command{"account_status", P, not_built},
    Command{"public_releases", P, public_releases_command},
    Command{"game_offer", P, not_built},
    Command{"prepare_install", P, not_built},
    Command{"choose_install_dir", P, not_built},
    Command{"start_install", P, not_built},
    Command{"start_update", P, not_built},
    Command{"start_repair", P, not_built},
    Command{"verify_game", P, not_built},
    Command{"restore_previous", P, not_built},
    Command{"prepare_uninstall", P, not_built},
    Command{"uninstall_game", P, not_built},
    Command{"current_job", D, current_job_command},
    Command{"pause_job", D, pause_job_command},
    Command{"cancel_job", D, cancel_job_command},
    Command{"launcher_update", P, not_built},
    Command{"prepare_launcher_update", P, not_built},
    Command{"install_launcher_update", P, not_built},
};

}  // namespace

std::span<const Command> command_table() {
  return kCommands;
}

}  // namespace corvane
