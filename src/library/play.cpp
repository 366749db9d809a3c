/*
 * Takes a folder from the page to a running game, then follows that game on detached threads. The
 * folder must be known, recovered if an earlier change left it unfinished, recognised as a game
 * and free of other work before the process starts. A monitor thread waits for the exit, closes
 * the play session and emits the events; when a previous version is kept, a second thread waits
 * beside it to discard that backup after a minute. Both share one `StartedGame`, and both are
 * counted so that a caller can wait for them to end.
 */
#include "library/play.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/error_key.h"
#include "common/events.h"
#include "common/mask.h"
#include "guard/guard.h"
#include "library/game_folder.h"
#include "library/known_folders.h"
#include "library/play_session.h"
#include "library/transactions.h"
#include "log/log.h"
#include "platform/process.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;
// Kept in step with the `seconds > 59` test in `monitor`: both mean a full minute of running.
constexpr auto kProvenAfter = std::chrono::seconds(60);

// Counts the threads of started games. Never destroyed, so that a thread that
// ends while the process exits never meets a destroyed lock.
class StartedGames {
 public:
  void begin() {
    std::lock_guard hold(lock_);
    ++threads_;
  }
  void end() {
    std::lock_guard hold(lock_);
    --threads_;
    idle_.notify_all();
  }
  // Returns at once when no thread is counted; a game started during the wait prolongs it.
  void wait_until_idle() {
    std::unique_lock hold(lock_);
    idle_.wait(hold, [this] { return threads_ == 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  int threads_ = 0;
};

StartedGames& started_games() {
  static auto* games = new StartedGames;
  return *games;
}

// Shared by a game's monitor and its 60-second thread.
struct StartedGame {
  std::string variant;
  std::string folder;
  Clock::time_point start;
  bool has_backup = false;
  std::shared_ptr<PlaySession> session;
  // Guards `exited` alone. The fields above are filled in before the first thread starts and are
  // not reassigned afterwards, so the threads read them without it.
  std::mutex lock;
  std::condition_variable exited_changed;
  bool exited = false;
};

void monitor(std::shared_ptr<StartedGame> game, platform::Process process, Guard& guard,
             EventSink& events) {
  {
    const auto code = process.wait();
    {
      // Set under the lock, so the other thread cannot miss the change between testing the flag
      // and going to sleep.
      std::lock_guard hold(game->lock);
      game->exited = true;
    }
    game->exited_changed.notify_all();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - game->start).count();
    // Whole minutes, rounded down: 59 seconds logs as 0 and 150 seconds as 2.
    const std::string minutes = std::to_string(seconds / 60);
    if (code) {
      log::info(log::target::library, "game " + game->variant + " exited (exit code " +
                                          std::to_string(*code) + ") after " + minutes + " min");
    } else {
      log::warn(log::target::library,
                mask_profile("game " + game->variant + " exit not known (" + code.error().text() +
                             ") after " + minutes + " min"));
    }
    if (auto played = game->session->close()) {
      events.emit(event::time_played_changed, played_json(*played));
    }
    // A new version that ran a minute, or ended cleanly, has proved that it starts.
    if (game->has_backup && (seconds > 59 || (code && *code == 0))) {
      folder_transactions().discard_after_start(guard, game->folder);
    }
    events.emit(event::game_exited, nullptr);
  }
  // Comes after the block, once `guard` and `events` have been used for the last time: a waiter
  // may go on as soon as the count reaches zero.
  started_games().end();
}

void discard_once_proven(std::shared_ptr<StartedGame> game, Guard& guard) {
  {
    std::unique_lock hold(game->lock);
    // Wakes early when the game exits and leaves the decision to the monitor, which knows the exit
    // code. False means the minute passed with the game still running.
    const bool exited =
        game->exited_changed.wait_for(hold, kProvenAfter, [&] { return game->exited; });
    // Released before the folder work, so that the monitor can set `exited` without waiting for
    // it.
    hold.unlock();
    if (!exited) folder_transactions().discard_after_start(guard, game->folder);
  }
  started_games().end();
}

template <class... Args>
void start_thread(const std::string& variant, Args&&... args) {
  // Counted before the thread exists; counting inside the thread would let a waiter see zero in
  // between. The catch below takes the count back when no thread could be made.
  started_games().begin();
  try {
    std::thread(std::forward<Args>(args)...).detach();
  } catch (const std::system_error& e) {
    started_games().end();
    log::warn(log::target::library, "game " + variant + " is not followed (" + e.what() + ")");
  }
}

// Under the guard's lock: nothing may claim the folder between the checks and the start.
std::expected<platform::Process, std::string> launch(Guard& guard, const InstalledGame& game) {
  // Begins as an error, so only a process that really started can turn it into a success.
  std::expected<platform::Process, std::string> started =
      std::unexpected(std::string(keys::generic));
  guard.while_locked(game.dir, [&](const GuardEntry* entry) {
    // The order matters: recovery has its own message, any other activity reads as updating, and
    // an entry without activity answers with the key recorded in it.
    if (entry != nullptr && entry->activity == activity::recovering) {
      started = std::unexpected(std::string(keys::play_recovering));
    } else if (entry != nullptr && !entry->activity.empty()) {
      started = std::unexpected(std::string(keys::play_updating));
    } else if (entry != nullptr) {
      started = std::unexpected(entry->recorded_key);
    } else if (running_state(game.executable) != Running::No) {
      // A same-named process that cannot be inspected may be this very game.
      started = std::unexpected(std::string(keys::play_running));
    } else {
      log::info(log::target::library, "play " + game.variant + " " + game.label);
      auto process = platform::start_process(game.executable, {}, game.dir);
      if (process) {
        started = std::move(*process);
      } else {
        log::warn(log::target::library, mask_profile("play failed: " + process.error().text()));
        started = std::unexpected(error_with_detail(keys::play_failed, process.error().text()));
      }
    }
  });
  return started;
}

}  // namespace

std::expected<void, std::string> play_game(Guard& guard, EventSink& events,
                                           const std::string& dir) {
  const auto folder = resolve_known_folder(dir);
  if (!folder) return std::unexpected(std::string(keys::folder_unknown_locate));

  auto& transactions = folder_transactions();
  const auto entry = guard.look(*folder);
  // An entry with a key but no activity would make `launch` refuse with that key, so recovery gets
  // a chance first.
  const bool recorded = entry && entry->activity.empty() && !entry->recorded_key.empty();
  if (recorded || transactions.needs_recovery(*folder)) {
    auto recovered = transactions.ensure_recovered(guard, *folder);
    if (!recovered) return std::unexpected(recovered.error());
  }

  // Read after recovery, so the version and the executable are those of the folder as recovery
  // left it.
  auto recognised = recognise(*folder, GameSource::Launcher);
  if (recognised.kind != Recognition::Game) {
    return std::unexpected(std::string(keys::play_no_metadata));
  }
  const InstalledGame& game = recognised.game;
  if (game.health == GameHealth::ExeMissing) {
    return std::unexpected(std::string(keys::play_exe_missing));
  }

  // Another launcher process may be staging or swapping this folder; a lock
  // file that cannot be opened does not stand between the player and the game.
  auto held = guard.hold(*folder);
  if (!held && held.error() == keys::install_busy) {
    return std::unexpected(std::string(keys::play_updating));
  }
  auto process = launch(guard, game);
  if (!process) return std::unexpected(process.error());

  auto started = std::make_shared<StartedGame>();
  started->variant = game.variant;
  started->folder = *folder;
  started->start = Clock::now();
  // Looked up once, before any thread starts; it decides whether the second thread is needed and
  // whether the monitor may discard.
  started->has_backup = transactions.previous_label(*folder).has_value();
  started->session = PlaySession::open(game.variant, started->start);

  if (started->has_backup) {
    start_thread(game.variant, discard_once_proven, started, std::ref(guard));
  }
  // `std::thread` copies its arguments, so the guard and the event sink go in as references, while
  // the process is moved to its one owner.
  start_thread(game.variant, monitor, started, std::move(*process), std::ref(guard),
               std::ref(events));
  return {};
}

void wait_for_started_games() {
  started_games().wait_until_idle();
}

}  // namespace corvane
