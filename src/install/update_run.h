// One install, update or repair of a game folder, from a checked manifest to
// the swapped-in release: plan against the disk, check the space, stage,
// wait for the game to close, swap, clean up. The folder ends unchanged,
// wholly changed, or under a journal the next start finishes.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "common/events.h"
#include "common/throttle.h"
#include "guard/guard.h"
#include "install/download_plan.h"
#include "install/jobs.h"
#include "update/http.h"
#include "update/manifest.h"
#include "update/plan.h"
#include "update/update_error.h"

namespace corvane {

// What a job lends the run, built once per job.
struct JobContext {
  std::string base;  // the members area
  JobRecord& job;
  EventSink& events;
  Guard& guard;
  Guard::RunningCheck running;  // the game in the folder
  const Throttle* throttle = nullptr;
  // The claim "installing" taken before the swap, held until the job ends.
  std::optional<Guard::Claim> claim;
};

struct UpdateResult {
  std::string label;
  std::optional<std::string> before;
  std::size_t kept = 0;
  std::size_t built = 0;
  std::size_t removed = 0;
  std::uint64_t reused = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t requests = 0;
  std::uint64_t retries = 0;
};

// The seconds since `start` with one decimal, as the job's log lines give them.
std::string seconds_since(std::chrono::steady_clock::time_point start);

// Bytes free for the user at the folder or its nearest existing ancestor.
std::optional<std::uint64_t> free_bytes_for(const std::string& folder);

// The staging steps of a run with nothing around them, for benchmarks and
// tests: claims the staging folder beside `dir` for `next`'s paths, plans
// against the folder, and builds the plan's files from the packs at
// `base` + "/packs/{name}". `plan` and `counters` are empty when a step
// before the build failed.
struct StagedRelease {
  std::expected<std::size_t, update::UpdateError> built;
  update::UpdatePlan plan;
  update::DownloadCounters counters;
};
StagedRelease stage_release(const std::string& dir, const std::string& base,
                            const update::GameManifest& next,
                            const update::GameManifest* old = nullptr,
                            const Throttle* throttle = nullptr);

// The first two of those steps: the staging folder claimed, then the plan.
std::expected<update::UpdatePlan, update::UpdateError> claim_and_plan(
    const std::string& dir, const update::GameManifest& next, const update::GameManifest* old);

std::expected<UpdateResult, update::UpdateError> update_run(const std::string& dir,
                                                            const update::GameManifest& next,
                                                            const update::GameManifest* old,
                                                            const PlanAnswer& plan,
                                                            JobContext& context);

}  // namespace corvane
