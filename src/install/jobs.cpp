#include "install/jobs.h"

#include "log/log.h"

namespace corvane {
namespace {

const char* kind_name(JobKind kind) {
  constexpr const char* names[] = {"install", "update", "repair", "verify", "restore", "uninstall"};
  return names[static_cast<int>(kind)];
}

const char* phase_name(JobPhase phase) {
  constexpr const char* names[] = {"checking",   "downloading", "preparing", "waiting",
                                   "installing", "verifying",   "removing"};
  return names[static_cast<int>(phase)];
}

}  // namespace

std::shared_ptr<JobRecord> Jobs::current() const {
  std::lock_guard hold(current_lock);
  return current_job;
}

JobProgress progress_of(const JobRecord& job) {
  return JobProgress{job.game,        job.kind,         job.dir,          job.phase.load(),
                     job.done.load(), job.total.load(), job.paused.load()};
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

}  // namespace corvane
