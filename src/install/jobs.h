// The one running job and what the page can ask of it: its progress, a pause
// and a cancel. The work itself sets the phase and the counters.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/events.h"
#include "guard/guard.h"
#include "install/prepared.h"

namespace corvane {

enum class JobKind : std::uint8_t { Install, Update, Repair, Verify, Restore, Uninstall };
enum class JobPhase : std::uint8_t {
  Checking,
  Downloading,
  Preparing,
  Waiting,
  Installing,
  Verifying,
  Removing
};

// Shared between the job's thread and the commands.
struct JobRecord {
  std::string game;
  std::string dir;
  JobKind kind = JobKind::Install;
  std::atomic<JobPhase> phase{JobPhase::Checking};
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
  // Every byte of pack body received in this job, the request on the wire
  // and failed attempts included: what the page's speed and time left follow
  // while `done` waits for a whole request.
  std::atomic<std::uint64_t> received{0};
  std::atomic<bool> paused{false};
  std::atomic<bool> cancelled{false};
  // When the download path last reported, in steady-clock nanoseconds, and
  // the `done` that report carried.
  std::atomic<std::int64_t> last_paced_report{0};
  std::atomic<std::uint64_t> paced_done{0};
};

struct JobProgress {
  std::string game;
  JobKind kind = JobKind::Install;
  std::string dir;
  JobPhase phase = JobPhase::Checking;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool paused = false;
  std::uint64_t received = 0;
};

// Three slots, each behind its own lock, held only to read or swap a value.
struct Jobs {
  std::shared_ptr<JobRecord> current() const;

  mutable std::mutex current_lock;
  std::shared_ptr<JobRecord> current_job;

  mutable std::mutex install_lock;
  std::optional<PreparedInstall> prepared_install;

  mutable std::mutex uninstall_lock;
  std::optional<PreparedUninstall> prepared_uninstall;
};

// The work's side. `begin_job` answers "error.install.busy" while a job runs.
std::expected<std::shared_ptr<JobRecord>, std::string> begin_job(Jobs& jobs, std::string game,
                                                                 std::string dir, JobKind kind);
void report(EventSink& events, const JobRecord& job);

// Reports from the download path at most once per `kProgressPace`; callable
// from any thread.
inline constexpr std::chrono::milliseconds kProgressPace{150};
void report_paced(EventSink& events, JobRecord& job);
// Once the download ends: reports the last `done` if pacing held it back,
// waiting out the pace first, so the page sees the download complete.
void finish_paced(EventSink& events, JobRecord& job);
void end_job(Jobs& jobs, EventSink& events);

// Sets the phase and tells the page.
void enter_phase(EventSink& events, JobRecord& job, JobPhase phase);

// Ends the job whatever way the scope is left, so that a failed job never
// blocks the next one.
class JobScope {
 public:
  JobScope(Jobs& jobs, EventSink& events) : jobs_(jobs), events_(events) {}
  JobScope(const JobScope&) = delete;
  JobScope& operator=(const JobScope&) = delete;
  ~JobScope() { end_job(jobs_, events_); }

 private:
  Jobs& jobs_;
  EventSink& events_;
};

// Claims the folder for "installing" once no other activity holds it and the
// game is closed, trying every half second; the phase is "waiting"
// meanwhile. None when the job is cancelled before the claim succeeds.
std::optional<Guard::Claim> wait_for_game_closed(JobRecord& job, EventSink& events,
                                                 Guard& guard,
                                                 const Guard::RunningCheck& running);

// "install", "update", ... as the page and the log name them.
const char* kind_name(JobKind kind);

JobProgress progress_of(const JobRecord& job);
Json progress_json(const JobProgress& progress);

// Commands; all three do nothing when no job runs.
std::optional<JobProgress> current_job(const Jobs& jobs);
void pause_job(const Jobs& jobs, EventSink& events, bool paused);
void cancel_job(const Jobs& jobs);

}  // namespace corvane
