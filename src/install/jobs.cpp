/*
 * Holds the one running job in a shared slot and turns its record into progress events. The work
 * takes the slot with `begin_job`, moves the phase and counters of the record it gets back, and
 * empties the slot with `end_job`; commands reach the same record through `current()` and set
 * flags on it. The flags and counters are atomics, so the slot's lock covers just the pointer.
 * Download progress is paced by a time stamp in the record, and `finish_paced` sends what the
 * pacing held back.
 */
#include "install/jobs.h"

#include <chrono>
#include <thread>

#include "common/error_key.h"
#include "log/log.h"

namespace corvane {
namespace {

// The names follow the order of `JobPhase`: `Waiting` has value 3 and gives "waiting". A phase
// added or moved in the enum needs the same change here, or the index picks the wrong name or runs
// past the end.
const char* phase_name(JobPhase phase) {
  constexpr const char* names[] = {"checking",   "downloading", "preparing", "waiting",
                                   "installing", "verifying",   "removing"};
  return names[static_cast<int>(phase)];
}

}  // namespace

const char* kind_name(JobKind kind) {
  constexpr const char* names[] = {"install", "update", "repair", "verify", "restore", "uninstall"};
  return names[static_cast<int>(kind)];
}

// Hands out a shared pointer, so a command can go on reading the record after `end_job` has
// emptied the slot.
std::shared_ptr<JobRecord> Jobs::current() const {
  std::lock_guard hold(current_lock);
  return current_job;
}

// Each atomic is loaded by itself, so the copy can mix values from slightly different moments.
JobProgress progress_of(const JobRecord& job) {
  return JobProgress{job.game,        job.kind,         job.dir,           job.phase.load(),
                     job.done.load(), job.total.load(), job.paused.load(), job.received.load()};
}

Json progress_json(const JobProgress& progress) {
  Json out;
  out["game"] = progress.game;
  out["kind"] = kind_name(progress.kind);
  out["dir"] = progress.dir;
  out["phase"] = phase_name(progress.phase);
  out["done"] = progress.done;
  out["total"] = progress.total;
  out["paused"] = progress.paused;
  out["received"] = progress.received;
  return out;
}

std::optional<JobProgress> current_job(const Jobs& jobs) {
  auto job = jobs.current();
  if (!job) return std::nullopt;
  return progress_of(*job);
}

void pause_job(const Jobs& jobs, EventSink& events, bool paused) {
  auto job = jobs.current();
  if (!job) return;
  job->paused.store(paused);
  log::info(log::target::install, paused ? "job: paused" : "job: resumed");
  events.emit(event::job_progress, progress_json(progress_of(*job)));
}

void cancel_job(const Jobs& jobs) {
  auto job = jobs.current();
  if (!job) return;
  job->cancelled.store(true);
  log::info(log::target::install, "job: cancelled");
}

// The test and the filling of the slot happen under one lock, so of two callers at once one gets
// the busy key. `game`, `dir` and `kind` are plain members read without a lock, which is why they
// are set before the record goes into the slot.
std::expected<std::shared_ptr<JobRecord>, std::string> begin_job(Jobs& jobs, std::string game,
                                                                 std::string dir, JobKind kind) {
  std::lock_guard hold(jobs.current_lock);
  if (jobs.current_job) return std::unexpected(std::string(keys::install_busy));
  auto job = std::make_shared<JobRecord>();
  job->game = std::move(game);
  job->dir = std::move(dir);
  job->kind = kind;
  jobs.current_job = job;
  return job;
}

void report(EventSink& events, const JobRecord& job) {
  events.emit(event::job_progress, progress_json(progress_of(job)));
}

namespace {

std::int64_t steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Notes `done` before reporting. If `done` grows in between, the note is too low and
// `finish_paced` sends one report too many, rather than missing the last one.
void report_stamped(EventSink& events, JobRecord& job) {
  job.paced_done.store(job.done.load());
  report(events, job);
}

}  // namespace

void report_paced(EventSink& events, JobRecord& job) {
  const std::int64_t now = steady_now();
  std::int64_t last = job.last_paced_report.load();
  // The pace is 150,000,000 ns. After a report at 1,000 ms a call at 1,100 ms returns at once and
  // one at 1,150 ms goes on; a stamp of 0 means nothing was reported yet.
  const std::int64_t pace = std::chrono::nanoseconds(kProgressPace).count();
  // Of two threads due at once, only the one that moves the stamp reports.
  if (last != 0 && now - last < pace) return;
  if (!job.last_paced_report.compare_exchange_strong(last, now)) return;
  report_stamped(events, job);
}

void finish_paced(EventSink& events, JobRecord& job) {
  if (job.paced_done.load() == job.done.load()) return;
  const std::int64_t since = steady_now() - job.last_paced_report.load();
  const std::int64_t pace = std::chrono::nanoseconds(kProgressPace).count();
  // With the last report 40 ms ago this sleeps the remaining 110 ms, on the calling thread.
  if (since < pace) std::this_thread::sleep_for(std::chrono::nanoseconds(pace - since));
  job.last_paced_report.store(steady_now());
  report_stamped(events, job);
}

void end_job(Jobs& jobs, EventSink& events) {
  {
    std::lock_guard hold(jobs.current_lock);
    jobs.current_job.reset();
  }
  // Sent after the lock is released, so a sink that asks for the current job while handling the
  // event doesn't block on the mutex. Null in place of an object says that no job runs.
  events.emit(event::job_progress, nullptr);
}

void enter_phase(EventSink& events, JobRecord& job, JobPhase phase) {
  job.phase.store(phase);
  report(events, job);
}

std::optional<Guard::Claim> wait_for_game_closed(JobRecord& job, EventSink& events,
                                                 Guard& guard,
                                                 const Guard::RunningCheck& running) {
  for (;;) {
    // Read before each try, so a cancel that arrives during the sleep wins even if the game was
    // closed in the same half second.
    if (job.cancelled.load()) return std::nullopt;
    auto claim = guard.claim(job.dir, activity::installing, running);
    if (claim) {
      enter_phase(events, job, JobPhase::Installing);
      return std::move(*claim);
    }
    // Only the first refused try logs and reports; later rounds find the phase already at
    // `Waiting`.
    if (job.phase.load() != JobPhase::Waiting) {
      log::info(log::target::install, "job: the swap waits (" + claim.error() +
                                          "); it goes ahead once the game is closed");
      enter_phase(events, job, JobPhase::Waiting);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

}  // namespace corvane
