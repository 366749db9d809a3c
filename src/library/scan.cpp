/*
 * Builds one library listing from the settings, the disk, the Steam installs and the running
 * processes. scan_installs first finishes interrupted changes in the candidate folders, then fills
 * a ScanAnswer in stages: library entries, added folders, Steam copies, and last the running flags
 * and folder states. The order matters, because recognition looks at folders a recovery may just
 * have changed, and the flag passes reach only games already in the answer. What stays between
 * calls is the last summary line, kept under a mutex so that an unchanged listing is not logged
 * again.
 */
#include "library/scan.h"

#include <mutex>

#include "common/error_key.h"
#include "guard/guard.h"
#include "guard/guard_key.h"
#include "library/known_folders.h"
#include "library/transactions.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "steam/steam.h"

namespace corvane {
namespace {

struct LastSummary {
  std::mutex lock;
  // Empty until the first scan. A summary starts with a count and so is never empty, which means
  // the first scan is always logged.
  std::string text;
};

LastSummary& last_summary() {
  static LastSummary last;
  return last;
}

// A folder with an activity in its guard entry is passed over. One without an entry, or with only
// a recorded key, goes through ensure_recovered.
void finish_interrupted_changes(Guard& guard, const std::vector<std::string>& candidates) {
  auto& transactions = folder_transactions();
  for (const auto& folder : candidates) {
    const auto entry = guard.look(folder);
    if (entry && !entry->activity.empty()) continue;
    // A failure is recorded in the guard and shows up as the game's `recovery`.
    (void)transactions.ensure_recovered(guard, folder);
  }
}

void add_steam_copies(ScanAnswer& answer, std::span<const std::uint32_t> app_ids) {
  for (const auto& install : steam_installs(app_ids)) {
    auto recognised = recognise(install.folder, GameSource::Steam);
    // A Steam install that is not recognised is dropped without a problem entry; `problems` speaks
    // only of folders listed in the settings as added.
    if (recognised.kind != Recognition::Game) continue;
    recognised.game.steam_app_id = install.app_id;
    answer.games.push_back(std::move(recognised.game));
  }
}

// One process snapshot for all games. A process that cannot be inspected
// does not make a game "running" here.
void set_running_flags(std::vector<InstalledGame>& games) {
  if (games.empty()) return;
  auto snapshot = ProcessSnapshot::take();
  for (auto& game : games) game.running = snapshot.state(game.executable) == Running::Yes;
}

std::optional<std::string> recovery_of(const Guard& guard, const std::string& folder) {
  const auto entry = guard.look(folder);
  if (!entry) return std::nullopt;
  // Has to come before the test for other activities, which would otherwise swallow a running
  // recovery and answer nothing.
  if (entry->activity == activity::recovering) return std::string(keys::play_recovering);
  if (!entry->activity.empty()) return std::nullopt;
  return entry->recorded_key;
}

// The save root is looked up once for all games. Without it only `save_folder` stays unset; the
// other three states are still filled in.
void set_folder_states(const Guard& guard, std::vector<InstalledGame>& games) {
  const auto root = save_root();
  auto& transactions = folder_transactions();
  for (auto& game : games) {
    if (root) {
      const std::string stem = executable_stem(game);
      auto meta = platform::metadata_no_follow(platform::join_path(*root, stem));
      // An empty stem names no save folder, whatever the lookup of the joined path found. A plain
      // file of that name does not count either.
      if (!stem.empty() && meta && meta->kind == platform::EntryKind::Folder) {
        game.save_folder = stem;
      }
    }
    game.staged = transactions.staged(game.dir);
    game.previous = transactions.previous_label(game.dir);
    game.recovery = recovery_of(guard, game.dir);
  }
}

void log_summary_if_changed(const std::string& summary) {
  // The lock is held across the log call, so two scans ending together with the same summary write
  // it once.
  auto& last = last_summary();
  std::lock_guard hold(last.lock);
  if (summary == last.text) return;
  log::info(log::target::library, "library scan: " + summary);
  last.text = summary;
}

}  // namespace

Json scan_answer_json(const ScanAnswer& answer) {
  Json games = Json::array();
  for (const auto& game : answer.games) games.push_back(installed_game_json(game));
  Json problems = Json::array();
  for (const auto& problem : answer.problems) {
    problems.push_back({{"kind", problem.kind == ProblemKind::Missing ? "missing" : "not-a-game"},
                        {"dir", problem.dir}});
  }
  Json found = Json::array();
  for (const auto& game : answer.found) found.push_back(found_game_json(game));
  Json out;
  out["games"] = std::move(games);
  out["problems"] = std::move(problems);
  out["found"] = std::move(found);
  return out;
}

std::string scan_summary(const ScanAnswer& answer) {
  std::string list;
  for (const auto& game : answer.games) {
    if (!list.empty()) list += ", ";
    list += game.variant + " " + game.label + " [" +
            (game.source == GameSource::Steam ? "Steam" : "Launcher") + "/" +
            (game.health == GameHealth::Ok ? "Ok" : "ExeMissing") +
            (game.running ? "/running" : "") + "]";
  }
  return std::to_string(answer.games.size()) + " game(s), " +
         std::to_string(answer.problems.size()) + " problem(s), " +
         std::to_string(answer.found.size()) + " found elsewhere: " + list;
}

ScanAnswer scan_installs(Guard& guard, std::span<const std::uint32_t> steam_app_ids) {
  const Settings settings = load_settings_lenient();
  finish_interrupted_changes(guard, candidate_folders(settings, library_entries(settings)));

  ScanAnswer answer;
  // Asked for again, so that the listing does not rest on entries gathered before the interrupted
  // changes were finished.
  const auto entries = library_entries(settings);
  FolderSet listed;
  for (const auto& entry : entries) {
    // Goes in whether or not a game is recognised there, so an added folder that is also a library
    // entry is handled once, here, and never turns into a problem.
    listed.insert(entry);
    auto recognised = recognise(entry, GameSource::Launcher);
    if (recognised.kind == Recognition::Game) answer.games.push_back(std::move(recognised.game));
  }
  for (const auto& added : settings.located_dirs) {
    // An added folder spelt twice is still one folder.
    if (!listed.insert(added)) continue;
    auto recognised = recognise(added, GameSource::Launcher);
    switch (recognised.kind) {
      case Recognition::Game:
        answer.games.push_back(std::move(recognised.game));
        break;
      // A folder that cannot be listed is reported as Missing; the answer carries no finer reason.
      case Recognition::CannotList:
        answer.problems.push_back({ProblemKind::Missing, added});
        break;
      case Recognition::NoGame:
        answer.problems.push_back({ProblemKind::NotAGame, added});
        break;
    }
  }
  add_steam_copies(answer, steam_app_ids);
  set_running_flags(answer.games);
  set_folder_states(guard, answer.games);
  answer.found = list_found_games(candidate_folders(settings, entries), settings.dismissed_dirs);
  log_summary_if_changed(scan_summary(answer));
  return answer;
}

}  // namespace corvane
