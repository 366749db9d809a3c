// The one running job and what the page can ask of it: its progress, a pause
// and a cancel. The work itself sets the phase and the counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/events.h"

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
  std::atomic<bool> paused{false};
  std::atomic<bool> cancelled{false};
};

struct JobProgress {
  std::string game;
  JobKind kind = JobKind::Install;
  std::string dir;
  JobPhase phase = JobPhase::Checking;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool paused = false;
};

struct Jobs {
  std::shared_ptr<JobRecord> current() const;

  mutable std::mutex current_lock;
  std::shared_ptr<JobRecord> current_job;
};

JobProgress progress_of(const JobRecord& job);
Json progress_json(const JobProgress& progress);

// Commands; all three do nothing when no job runs.
std::optional<JobProgress> current_job(const Jobs& jobs);
void pause_job(const Jobs& jobs, EventSink& events, bool paused);
void cancel_job(const Jobs& jobs);

}  // namespace corvane
