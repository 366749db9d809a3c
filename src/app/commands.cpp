/*
 * Connects the page's command names to the functions that do the work. Handlers share one shape:
 * read the arguments they need, stop at the first one that is refused, call into another module,
 * and turn the outcome into JSON, null or a failure string. The dispatcher finds a handler through
 * the table at the end, which also says on which kind of thread it runs. State lives in the App
 * passed in, so handlers running at the same time on different threads meet in the same jobs,
 * guard, sign-in and throttle objects. Exceptions that leave a handler are caught by the
 * dispatcher's wrapper and become the generic key.
 */
#include "app/commands.h"

#include <array>
#include <cstdint>
#include <exception>

#include "auth/auth_state.h"
#include "auth/session.h"
#include "auth/sign_in.h"
#include "common/error_key.h"
#include "content/content.h"
#include "diagnostics/report.h"
#include "diagnostics/ui_log.h"
#include "folders/folders.h"
#include "install/install_offer.h"
#include "install/job_commands.h"
#include "install/jobs.h"
#include "install/release_feed.h"
#include "install/uninstall.h"
#include "library/found_games.h"
#include "library/library_dirs.h"
#include "library/play.h"
#include "library/played.h"
#include "library/scan.h"
#include "news/news.h"
#include "selfupdate/self_update.h"
#include "settings/settings.h"
#include "steam/steam.h"

namespace corvane {
namespace {

// Turns a module's typed result into an Answer. The error has to be wrapped again because the
// incoming expected carries a different value type; to_json runs only on success, so a converter
// never sees a failed result.
template <class T, class ToJson>
Answer answer(std::expected<T, std::string> result, ToJson to_json) {
  if (!result) return std::unexpected(std::move(result.error()));
  return to_json(*result);
}

// Handlers without arguments still take both parameters, because the table stores one function
// pointer type for every command. Whatever arguments the page sends here are ignored.
Answer get_settings_command(App&, const Args&) {
  return view_json(get_settings());
}

Answer set_show_adult_command(App&, const Args& args) {
  auto value = args.boolean("value");
  if (!value) return std::unexpected(value.error());
  return answer(set_show_adult(*value), view_json);
}

// Passes on the throttle that set-up filled from the stored settings and that job_services hands
// to jobs by address. It has to be this shared object: a limit set on a copy would not reach a
// job's downloads.
Answer set_download_limit_command(App& app, const Args& args) {
  auto value = args.unsigned_integer("value");
  if (!value) return std::unexpected(value.error());
  return answer(set_download_limit(app.state.throttle, *value), view_json);
}

// For work that yields nothing but success or failure. Success becomes JSON null, so the page can
// still tell it from a failure string.
Answer null_answer(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return nullptr;
}

// Ids the page sends that do not fit in 32 bits name no Steam app; they are left out.
std::expected<std::vector<std::uint32_t>, std::string> steam_app_ids(const Args& args) {
  // A malformed list refuses the whole command; only well-formed numbers that are too large are
  // dropped one by one.
  auto ids = args.unsigned_list("steamAppIds");
  if (!ids) return std::unexpected(ids.error());
  std::vector<std::uint32_t> out;
  for (const auto id : *ids) {
    // The range test must come before the cast, which would otherwise wrap: 4294967295 is kept,
    // while 4294967297 would turn into 1 and name a different app. Order and duplicates are kept,
    // and an empty list gives an empty result.
    if (id <= UINT32_MAX) out.push_back(static_cast<std::uint32_t>(id));
  }
  return out;
}

Answer choose_library_dir_command(App& app, const Args& args) {
  auto title = args.string("title");
  if (!title) return std::unexpected(title.error());
  auto view = choose_library_dir(app.shell, *title);
  if (!view) return std::unexpected(view.error());
  // Two layers are unwrapped here: the outer one carried a failure and was handled above, the
  // inner one may simply hold nothing. That second case is a success answered with null, not an
  // error.
  return *view ? view_json(**view) : Json(nullptr);
}

Answer scan_installs_command(App& app, const Args& args) {
  auto ids = steam_app_ids(args);
  if (!ids) return std::unexpected(ids.error());
  return scan_answer_json(scan_installs(app.state.guard, *ids));
}

Answer forget_folder_command(App&, const Args& args) {
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  return null_answer(forget_folder(*dir));
}

Answer add_found_game_command(App&, const Args& args) {
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  return null_answer(add_found_game(*dir));
}

Answer dismiss_found_game_command(App&, const Args& args) {
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  return null_answer(dismiss_found_game(*dir));
}

Answer locate_game_command(App& app, const Args& args) {
  auto title = args.string("title");
  if (!title) return std::unexpected(title.error());
  // Same two layers as choose_library_dir_command: a failure string, a game, or null when there is
  // neither.
  auto game = locate_game(app.shell, *title);
  if (!game) return std::unexpected(game.error());
  return *game ? installed_game_json(**game) : Json(nullptr);
}

Answer play_game_command(App& app, const Args& args) {
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  return null_answer(play_game(app.state.guard, app.events, *dir));
}

Answer time_played_command(App&, const Args&) {
  return played_json(read_played());
}

Answer play_on_steam_command(App&, const Args& args) {
  auto app_id = args.unsigned_integer("appId");
  if (!app_id) return std::unexpected(app_id.error());
  // Here a single id is the whole request, so one beyond 32 bits cannot be skipped as in
  // steam_app_ids. It is answered with an error key before the cast, which would otherwise turn
  // 4294967298 into 2 and start another app.
  if (*app_id > UINT32_MAX) return std::unexpected(std::string(keys::steam_not_installed));
  return null_answer(play_on_steam(static_cast<std::uint32_t>(*app_id)));
}

Answer open_folder_command(App&, const Args& args) {
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  return null_answer(open_folder(*dir));
}

Answer open_save_folder_command(App&, const Args& args) {
  auto name = args.string("name");
  if (!name) return std::unexpected(name.error());
  return null_answer(open_save_folder(*name));
}

Answer open_log_folder_command(App&, const Args&) {
  return null_answer(open_log_folder());
}

// Never an error: a report that could not be built says so in its place.
Answer diagnostics_command(App& app, const Args& args) {
  auto ids = steam_app_ids(args);
  if (!ids) return std::unexpected(ids.error());
  // Only building the report is covered. Malformed ids were already refused above, and something
  // thrown that is not a std::exception still reaches the dispatcher's wrapper.
  try {
    return diagnostics_report(app.state.guard, *ids);
  } catch (const std::exception& e) {
    // A plain string converts to the JSON value of the Answer, not to its error, since errors need
    // std::unexpected. The page therefore receives this text as a successful report.
    return "diagnostics failed: " + std::string(e.what());
  }
}

Answer ui_log_command(App&, const Args& args) {
  auto message = args.string("message");
  if (!message) return std::unexpected(message.error());
  ui_log(*message);
  return nullptr;
}

Answer take_pending_game_command(App& app, const Args&) {
  // Reading and clearing happen under one lock, so a game set at the same moment is neither lost
  // between the two steps nor handed out twice.
  std::lock_guard hold(app.state.pending_game.lock);
  // The exchange leaves the slot empty: the first call gets the game, and a second call gets null
  // unless another one was stored in between.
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

// Gathers what a job works with from the one managed state. Install, update, repair, verify and
// restore all go through here, so they see the same jobs, the same folder guard and the same
// throttle. The throttle goes by address, so the App must outlive any job using it.
JobServices job_services(App& app) {
  return {app.state.auth, app.state.jobs, app.state.guard, app.events, &app.state.throttle};
}

// The folder and the edition may be missing or null and are then passed on as none, while a value
// of the wrong kind still refuses the command.
Answer game_offer_command(App& app, const Args& args) {
  auto game = args.string("game");
  if (!game) return std::unexpected(game.error());
  auto dir = args.optional_string("dir");
  if (!dir) return std::unexpected(dir.error());
  auto edition = args.optional_string("edition");
  if (!edition) return std::unexpected(edition.error());
  return answer(game_offer(app.state.auth, *game, *dir, *edition), offer_json);
}

Answer prepare_install_command(App& app, const Args& args) {
  auto game = args.string("game");
  if (!game) return std::unexpected(game.error());
  auto edition = args.string("edition");
  if (!edition) return std::unexpected(edition.error());
  return answer(prepare_install(app.state.auth, app.state.jobs, *game,
                                *edition),
                prompt_json);
}

Answer choose_install_dir_command(App& app, const Args& args) {
  auto title = args.string("title");
  if (!title) return std::unexpected(title.error());
  // Takes the same jobs object as prepare_install_command and start_install_command. No game is
  // named in this call, only the dialog's title.
  auto prompt = choose_install_dir(app.shell, app.state.jobs, *title);
  if (!prompt) return std::unexpected(prompt.error());
  return *prompt ? prompt_json(**prompt) : Json(nullptr);
}

// Neither folder nor edition is an argument here, unlike in start_update_command; the link to the
// earlier install steps is the shared jobs object. Everything is read before the job starts, so a
// malformed call starts nothing.
Answer start_install_command(App& app, const Args& args) {
  auto game = args.string("game");
  if (!game) return std::unexpected(game.error());
  auto choice = args.object("shortcuts");
  if (!choice) return std::unexpected(choice.error());
  // The nested reader keeps the outer command's name, so a refused box is reported against
  // start_install. It holds a reference into the outer arguments, which stay alive for the whole
  // handler.
  const Args boxes(args.command(), **choice);
  auto desktop = boxes.boolean("desktop");
  if (!desktop) return std::unexpected(desktop.error());
  auto start_menu = boxes.boolean("startMenu");
  if (!start_menu) return std::unexpected(start_menu.error());
  auto services = job_services(app);
  // Both values are plain booleans, so swapping them would still compile; desktop goes first, the
  // start menu second.
  return start_install(services, *game, {*desktop, *start_menu});
}

Answer start_update_command(App& app, const Args& args) {
  auto game = args.string("game");
  if (!game) return std::unexpected(game.error());
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  auto edition = args.optional_string("edition");
  if (!edition) return std::unexpected(edition.error());
  auto services = job_services(app);
  return start_update(services, *game, *dir, *edition);
}

Answer start_repair_command(App& app, const Args& args) {
  auto game = args.string("game");
  if (!game) return std::unexpected(game.error());
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  auto services = job_services(app);
  return start_repair(services, *game, *dir);
}

Answer verify_game_command(App& app, const Args& args) {
  auto game = args.string("game");
  if (!game) return std::unexpected(game.error());
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  auto services = job_services(app);
  return verify_game(services, *game, *dir);
}

Answer restore_previous_command(App& app, const Args& args) {
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  auto services = job_services(app);
  return null_answer(restore_previous(services, *dir));
}

Answer prepare_uninstall_command(App& app, const Args& args) {
  auto game = args.string("game");
  if (!game) return std::unexpected(game.error());
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  return answer(prepare_uninstall(app.state.auth, app.state.jobs, *game, *dir),
                uninstall_prompt_json);
}

Answer uninstall_game_command(App& app, const Args& args) {
  auto game = args.string("game");
  if (!game) return std::unexpected(game.error());
  auto dir = args.string("dir");
  if (!dir) return std::unexpected(dir.error());
  // Needs the jobs, the guard and the events directly rather than the bundle from job_services, as
  // no sign-in or throttle is involved.
  auto kept = uninstall_game(app.state.jobs, app.state.guard, app.events, *game, *dir);
  if (!kept) return std::unexpected(std::move(kept.error()));
  Json out;
  // The result is wrapped in an object under "kept" instead of being sent bare, so the page reads
  // it by name.
  out["kept"] = *kept;
  return out;
}

Answer sign_in_command(App& app, const Args& args) {
  auto pages = args.object("pages");
  if (!pages) return std::unexpected(pages.error());
  const Args texts(args.command(), **pages);
  auto done = texts.string("done");
  if (!done) return std::unexpected(done.error());
  auto cancelled = texts.string("cancelled");
  if (!cancelled) return std::unexpected(cancelled.error());
  // The two page texts are both strings and are matched by position: done first, cancelled second.
  // This call may last as long as the player takes, which is why it has its own thread and
  // cancel_sign_in_command can run meanwhile.
  return answer(sign_in(app.state.auth, app.shell, {*done, *cancelled}), account_status_json);
}

// There is no failure path here: the page gets the resulting account status in the same form as
// from account_status_command.
Answer sign_out_command(App& app, const Args&) {
  return account_status_json(sign_out(app.state.auth));
}

Answer account_status_command(App& app, const Args&) {
  return account_status_json(account_status(app.state.auth));
}

Answer cancel_sign_in_command(App& app, const Args&) {
  cancel_sign_in(app.state.auth);
  return nullptr;
}

Answer content_command(App&, const Args&) {
  return cached_content();
}

Answer sync_content_command(App&, const Args&) {
  return sync_content();
}

Answer news_command(App&, const Args&) {
  return news();
}

Answer public_releases_command(App&, const Args&) {
  return public_releases();
}

// The three launcher update commands share app.state.offered, which is how one step learns of the
// one before; nothing about the offer travels through the page's arguments.
Answer launcher_update_command(App& app, const Args&) {
  return selfupdate::launcher_update(app.state.offered);
}

Answer prepare_launcher_update_command(App& app, const Args&) {
  return null_answer(selfupdate::prepare_launcher_update(app.state.offered, app.events));
}

Answer install_launcher_update_command(App& app, const Args& args) {
  auto automatic = args.boolean("automatic");
  if (!automatic) return std::unexpected(automatic.error());
  // Passed as a function rather than a value, so the question is answered at the moment it is
  // asked. A job begun after this line still counts, which a boolean taken here would miss.
  const auto busy = [&app] { return game_work_under_way(app.state); };
  return null_answer(selfupdate::install_launcher_update(app.state.offered, app.events,
                                                         app.shell, busy, *automatic));
}

constexpr auto D = RunOn::Dispatcher;
constexpr auto P = RunOn::Pool;
constexpr auto T = RunOn::OwnThread;

// The dispatcher searches by exact name and takes the first match, so names must be unique, while
// the order of rows has no effect on the result. The size is deduced, so a new row needs no count
// changed. Cancelling and pausing run on the dispatching thread so that they get through while the
// pool is full; handlers placed there must return at once.
constexpr std::array kCommands = {
    Command{"get_settings", P, get_settings_command},
    Command{"set_show_adult", P, set_show_adult_command},
    Command{"set_download_limit", P, set_download_limit_command},
    Command{"choose_library_dir", T, choose_library_dir_command},
    Command{"scan_installs", P, scan_installs_command},
    Command{"forget_folder", P, forget_folder_command},
    Command{"add_found_game", P, add_found_game_command},
    Command{"dismiss_found_game", P, dismiss_found_game_command},
    Command{"locate_game", T, locate_game_command},
    Command{"play_game", P, play_game_command},
    Command{"play_on_steam", P, play_on_steam_command},
    Command{"time_played", P, time_played_command},
    Command{"open_folder", P, open_folder_command},
    Command{"open_save_folder", P, open_save_folder_command},
    Command{"open_log_folder", P, open_log_folder_command},
    Command{"diagnostics", P, diagnostics_command},
    Command{"ui_log", D, ui_log_command},
    Command{"take_pending_game", D, take_pending_game_command},
    Command{"content", P, content_command},
    Command{"sync_content", T, sync_content_command},
    Command{"news", T, news_command},
    Command{"sign_in", T, sign_in_command},
    Command{"cancel_sign_in", D, cancel_sign_in_command},
    Command{"sign_out", T, sign_out_command},
    Command{"account_status", T, account_status_command},
    Command{"public_releases", T, public_releases_command},
    Command{"game_offer", T, game_offer_command},
    Command{"prepare_install", T, prepare_install_command},
    Command{"choose_install_dir", T, choose_install_dir_command},
    Command{"start_install", T, start_install_command},
    Command{"start_update", T, start_update_command},
    Command{"start_repair", T, start_repair_command},
    Command{"verify_game", T, verify_game_command},
    Command{"restore_previous", T, restore_previous_command},
    Command{"prepare_uninstall", T, prepare_uninstall_command},
    Command{"uninstall_game", T, uninstall_game_command},
    Command{"current_job", D, current_job_command},
    Command{"pause_job", D, pause_job_command},
    Command{"cancel_job", D, cancel_job_command},
    Command{"launcher_update", T, launcher_update_command},
    Command{"prepare_launcher_update", T, prepare_launcher_update_command},
    Command{"install_launcher_update", T, install_launcher_update_command},
};

}  // namespace

// The span points at an array with static lifetime. The dispatcher relies on that: its queued
// tasks keep a reference to their row and use it after dispatch has returned.
std::span<const Command> command_table() {
  return kCommands;
}

}  // namespace corvane
