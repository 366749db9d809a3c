/*
 * Runs the commands that change or check a game folder, each under a job record and a JobScope.
 * Install, update, repair and verify hold the folder themselves, while restore passes the guard
 * on. Install, update and repair meet in run_update_job, which gathers what run_job needs. Install
 * starts from the prepared install in Jobs; the others start from a folder path that must be a
 * known one.
 */
#include "install/job_commands.h"

#include <chrono>

#include "common/build_settings.h"
#include "common/error_key.h"
#include "common/mask.h"
#include "guard/running.h"
#include "install/folder_manifest.h"
#include "install/install_offer.h"
#include "install/installed_release.h"
#include "install/run_job.h"
#include "install/update_run.h"
#include "install/verify.h"
#include "library/game_folder.h"
#include "library/known_folders.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "update/recovery.h"
#include "update/update_error.h"

namespace corvane {
namespace {

using Answer = std::expected<Json, std::string>;

// The name is captured by value, so the check stays valid after the caller's string is gone.
Guard::RunningCheck running_check(const std::string& executable) {
  return [executable] { return running_state(executable); };
}

// Logs the failure and passes the key on, so a job that fails after it has begun can be returned
// and recorded in one step.
Answer failed(const JobRecord& job, std::string key) {
  log::warn(log::target::install,
            std::string("job: ") + kind_name(job.kind) + " " + job.game + " failed: " + key);
  return std::unexpected(std::move(key));
}

// A job keeps other launcher processes away from its folder from its first
// step to its end: finishing an earlier change, staging beside the folder and
// reading it all depend on no one else changing it meanwhile.
using FolderHold = std::expected<Guard::Hold, std::string>;

// What the folder holds, read once no other launcher process can change it:
// the release read before the hold may have been replaced meanwhile, and the
// plan and the swap (which files it backs up and which it removes) must start
// from the files that are really there. An interrupted change is finished
// first, since until then the folder's own description may be either
// version's.
std::expected<InstalledRelease, std::string> release_while_held(JobServices& s,
                                                                const std::string& game,
                                                                const std::string& dir) {
  // Recovery has to come before the read. The other way round, the label could come from a
  // half-finished change and the plan would be asked for the wrong release.
  if (auto refused = update::ensure_recovered(s.guard, dir)) return std::unexpected(*refused);
  return installed_release(game, dir);
}

// Runs the update job in a begun job, with the folder's game for the running check.
Answer run_update_job(JobServices& s, JobRecord& job, const JobAsk& ask,
                      const std::string& executable) {
  auto base = members_base();
  if (!base) return failed(job, error_with_detail(keys::generic, base.error()));
  JobContext context{*base, job, s.events, s.guard, running_check(executable), s.throttle,
                     std::nullopt};
  auto ended = run_job(s.auth, ask, context);
  if (!ended) return failed(job, ended.error());
  return job_result_json(*ended);
}

// Returns a copy made under the lock, so a later prepare or folder choice cannot alter the install
// a job is working on. A prepared install for another game counts as none.
std::optional<PreparedInstall> prepared_for(Jobs& jobs, const std::string& game) {
  std::lock_guard hold(jobs.install_lock);
  if (!jobs.prepared_install || jobs.prepared_install->prompt.game != game) return std::nullopt;
  return jobs.prepared_install;
}

bool holds_release(const std::string& dir, const std::string& label) {
  auto found = recognise(dir, GameSource::Launcher);
  return found.kind == Recognition::Game && found.game.label == label;
}

// Makes the empty target, after the folder checks passed again.
std::expected<void, std::string> make_target(const PreparedInstall& prepared) {
  const InstallPrompt& prompt = prepared.prompt;
  // The prompt's checks may be long out of date by the time the install starts, so they are made
  // again just before the folder is created.
  auto check = check_install_folder(prompt.dir, prompt.needed);
  if (check.problem) return std::unexpected(*check.problem);
  if (auto made = platform::create_folders(prompt.dir); !made) {
    return std::unexpected(update::disk_error(made.error().message).key());
  }
  // Failing to note the folder is logged and does not stop the install.
  if (auto noted = note_pending_install(prompt.dir); !noted) {
    log::warn(log::target::install,
              "install: couldn't note the folder before starting (" + noted.error() + ")");
  }
  return {};
}

Answer finish_install(const PreparedInstall& prepared, Json result,
                      const ShortcutChoice& shortcuts) {
  const std::string& dir = prepared.prompt.dir;
  // An install that cannot be remembered is reported as an error although its files are in place.
  // Installing the same label there again takes the shortcut in install_job and returns here
  // without a download.
  if (auto remembered = remember_installed(dir); !remembered) {
    return std::unexpected(error_with_detail(keys::install_not_remembered, remembered.error()));
  }
  log::info(log::target::install,
            "installed " + prepared.prompt.game + " in " + mask_profile(dir));
  create_shortcuts(dir, shortcuts);
  return result;
}

// The order matters. Recovery comes first so that the folder is in a settled state when it is
// read. The test for a release already in place comes before make_target, whose checks would
// refuse that folder for not being empty.
Answer install_job(JobServices& s, JobRecord& job, const PreparedInstall& prepared) {
  const InstallPrompt& prompt = prepared.prompt;
  if (auto refused = update::ensure_recovered(s.guard, prompt.dir)) return failed(job, *refused);
  if (holds_release(prompt.dir, prompt.label)) {
    log::info(log::target::install,
              "install: " + prompt.label + ", is already in place; remembering its folder");
    return Json{{"result", "done"}, {"label", prompt.label}, {"downloaded", 0}};
  }
  if (auto made = make_target(prepared); !made) return failed(job, made.error());
  // The new folder has no build information to read yet, so the program's path for the running
  // check comes from the manifest.
  const std::string executable =
      platform::join_path(prompt.dir, prepared.manifest->manifest.exe);
  // No installed label marks the request as a fresh install.
  return run_update_job(s, job, {prompt.game, prompt.edition, std::nullopt}, executable);
}

}  // namespace

Answer start_install(JobServices& s, const std::string& game, const ShortcutChoice& shortcuts) {
  auto prepared = prepared_for(s.jobs, game);
  if (!prepared) return std::unexpected(std::string(keys::generic));
  auto job = begin_job(s.jobs, game, prepared->prompt.dir, JobKind::Install);
  if (!job) return std::unexpected(job.error());
  // The result is declared outside the block so that it outlives the hold and the JobScope. Both
  // are destroyed at the closing brace, the hold first, before the folder is remembered and
  // shortcuts are made.
  Answer result;
  {
    JobScope scope(s.jobs, s.events);
    report(s.events, **job);
    FolderHold held = s.guard.hold(prepared->prompt.dir);
    result = held ? install_job(s, **job, *prepared) : failed(**job, held.error());
  }
  // Any result other than "done" goes back to the page as it is, without remembering the folder or
  // creating shortcuts.
  if (!result || (*result)["result"] != "done") return result;
  return finish_install(*prepared, std::move(*result), shortcuts);
}

Answer start_update(JobServices& s, const std::string& game, const std::string& dir,
                    const std::optional<std::string>& edition) {
  // This first read refuses unsuitable folders before a job exists and supplies the resolved path
  // for the job and the hold. The label, edition and executable used for the update come from the
  // second read, made under the hold.
  auto looked = installed_release(game, dir);
  if (!looked) return std::unexpected(looked.error());
  if (edition && !is_edition(*edition)) return std::unexpected(std::string(keys::generic));
  auto job = begin_job(s.jobs, game, looked->dir, JobKind::Update);
  if (!job) return std::unexpected(job.error());
  JobScope scope(s.jobs, s.events);
  report(s.events, **job);
  FolderHold held = s.guard.hold(looked->dir);
  if (!held) return failed(**job, held.error());
  auto installed = release_while_held(s, game, looked->dir);
  if (!installed) return failed(**job, installed.error());
  // Asking for "deluxe" on a "base" folder requests the deluxe release while still sending the
  // installed label; without a choice the folder keeps its edition.
  const std::string asked = edition.value_or(installed->edition);
  return run_update_job(s, **job, {game, asked, installed->label}, installed->executable);
}

// Follows the same steps as start_update with the edition fixed to the installed one. What reaches
// run_update_job differs from a plain update just in the job's kind, Repair.
Answer start_repair(JobServices& s, const std::string& game, const std::string& dir) {
  auto looked = installed_release(game, dir);
  if (!looked) return std::unexpected(looked.error());
  auto job = begin_job(s.jobs, game, looked->dir, JobKind::Repair);
  if (!job) return std::unexpected(job.error());
  JobScope scope(s.jobs, s.events);
  report(s.events, **job);
  FolderHold held = s.guard.hold(looked->dir);
  if (!held) return failed(**job, held.error());
  auto installed = release_while_held(s, game, looked->dir);
  if (!installed) return failed(**job, installed.error());
  return run_update_job(s, **job, {game, installed->edition, installed->label},
                        installed->executable);
}

Answer verify_game(JobServices& s, const std::string& game, const std::string& dir) {
  auto installed = installed_release(game, dir);
  if (!installed) return std::unexpected(installed.error());
  // The manifest is obtained before the job begins, so a refused plan or failed fetch returns its
  // key without a job having started.
  auto manifest = manifest_for_folder(s.auth, *installed);
  if (!manifest) return std::unexpected(manifest.error());
  auto job = begin_job(s.jobs, game, installed->dir, JobKind::Verify);
  if (!job) return std::unexpected(job.error());
  JobScope scope(s.jobs, s.events);
  // A folder another process is changing would read as damaged.
  FolderHold held = s.guard.hold(installed->dir);
  if (!held) return failed(**job, held.error());
  enter_phase(s.events, **job, JobPhase::Verifying);
  const auto start = std::chrono::steady_clock::now();
  // Damaged or missing files are a finding, not a failure: the counts are logged and the summary
  // is returned as a normal answer.
  const auto summary = verify(installed->dir, **manifest);
  log::info(log::target::update,
            "verify: " + game + " " + installed->label + " in " + mask_profile(installed->dir) +
                ": " + std::to_string(summary.ok) + " files in place, " +
                std::to_string(summary.damaged) + " damaged, " + std::to_string(summary.missing) +
                " missing (" + seconds_since(start) + " s)");
  return verify_json(summary);
}

std::expected<void, std::string> restore_previous(JobServices& s, const std::string& dir) {
  auto known = resolve_known_folder(dir);
  if (!known) return std::unexpected(std::string(keys::folder_unknown_locate));
  auto found = recognise(*known, GameSource::Launcher);
  // A folder whose game cannot be recognised is not refused, since a restore may be wanted for
  // just such a folder; the running check is then left empty.
  Guard::RunningCheck running;
  if (found.kind == Recognition::Game) running = running_check(found.game.executable);
  // The command names a folder, not a game: the job carries no game id.
  auto job = begin_job(s.jobs, {}, *known, JobKind::Restore);
  if (!job) return std::unexpected(job.error());
  JobScope scope(s.jobs, s.events);
  // The job enters the Installing phase when update::restore_previous calls back, not when the
  // command starts. The callback refers to the local job, which lives until this function returns.
  auto refused = update::restore_previous(s.guard, *known, running, [&] {
    enter_phase(s.events, **job, JobPhase::Installing);
  });
  if (refused) return std::unexpected(*refused);
  return {};
}

}  // namespace corvane
