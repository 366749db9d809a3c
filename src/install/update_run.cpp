/*
 * Runs a game folder's change from manifest to finished swap. update_run scans the disk into an
 * UpdatePlan, and that plan steers what follows: its sizes feed the space check and the job's
 * total, its lists tell stage what to fetch and check_sources where to look, and swap_in carries
 * it out. The order matters: an interrupted change is finished before the scan, and the folder is
 * claimed from the guard before the sources are checked and swapped. A failing step ends the run
 * with its UpdateError. stage_release takes a shorter way through claim, plan and build, with no
 * job, guard or swap.
 */
#include "install/update_run.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <unordered_set>

#include "common/case_mapping.h"
#include "common/mask.h"
#include "install/install_offer.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/path.h"
#include "update/http.h"
#include "update/owner.h"
#include "update/plan.h"
#include "update/restore.h"
#include "update/stage.h"
#include "update/swap.h"

namespace corvane {
namespace {

using update::GameManifest;
using update::UpdateError;
using update::UpdatePlan;

// Staging works in a folder beside this one, so the path needs both a parent and a name of its
// own. A path that is its own parent, as a drive root can be, fails the second test.
std::expected<void, UpdateError> check_game_folder(const std::string& dir) {
  const std::string_view parent = platform::parent_path(dir);
  if (parent.empty() || parent == dir || update::last_component(dir).empty()) {
    return std::unexpected(
        update::disk_error(mask_profile(dir) + " is not a folder a game can be installed in"));
  }
  return update::check_no_links(dir);
}

// Must run before the disk is scanned, because finishing the earlier change can alter the very
// files the plan is based on.
std::expected<void, UpdateError> finish_earlier_change(const std::string& dir) {
  auto finished = update::finish_interrupted(dir);
  if (!finished) return std::unexpected(finished.error());
  // Two answers are nested here: the outer one says whether finishing failed, the inner one
  // whether there was anything to finish. An empty inner value is the normal case and logs
  // nothing.
  if (*finished) {
    log::warn(log::target::update,
              "update: an interrupted update to " + (*finished)->to + " was undone first");
  }
  return {};
}

// The folder may not exist yet on a first install, which is why the space is asked through
// free_bytes_for. When that gives no number, the empty value goes on to space_shortfall, which
// decides what it means.
std::expected<void, UpdateError> check_space(const std::string& dir, const UpdatePlan& plan) {
  if (auto shortfall = space_shortfall(plan.to_write, free_bytes_for(dir))) {
    return std::unexpected(std::move(*shortfall));
  }
  return {};
}

// The counters are set before enter_phase gets the job, so what it reports already has the new
// numbers. A plan with nothing to download goes straight to Preparing.
void announce_total(JobContext& context, const UpdatePlan& plan) {
  context.job.done.store(0);
  context.job.total.store(plan.to_download);
  enter_phase(context.events, context.job,
              plan.to_download > 0 ? JobPhase::Downloading : JobPhase::Preparing);
}

// Paths that fold_key maps to the same key become one entry, so the set can be smaller than
// next.files. Both places that claim the staging folder use these keys.
std::unordered_set<std::string> new_paths(const GameManifest& next) {
  std::unordered_set<std::string> keys;
  for (const auto& file : next.files) keys.insert(fold_key(file.path));
  return keys;
}

// Returns how many files build_files made, or 0 when the plan has none to build. `counters` is
// written only when a build ran, and then also if that build failed; otherwise it keeps the
// caller's values.
std::expected<std::size_t, UpdateError> stage(const std::string& dir, const GameManifest& next,
                                              const GameManifest* old, const UpdatePlan& plan,
                                              const PlanAnswer& answer, JobContext& context,
                                              update::DownloadCounters& counters) {
  // With nothing to build and nothing staged before, as when all files are already in place, the
  // staging folder is not claimed at all.
  if (plan.to_build.empty() && plan.staged.empty()) return 0;
  if (auto claimed = update::claim_folder(dir, update::Purpose::Staging, new_paths(next));
      !claimed) {
    return std::unexpected(claimed.error());
  }
  // Files left from an earlier staging still need the claim above, since the swap takes them from
  // there, but there is nothing to download for them.
  if (plan.to_build.empty()) return 0;
  JobRecord& job = context.job;
  EventSink& events = context.events;
  // The callbacks hold references to the job and the event sink, so both must outlive the
  // downloads. `done` counts towards the total set by announce_total, while `received` is a
  // separate count that this run does not reset.
  update::DownloadControl control{[&job] { return job.paused.load(); },
                                  [&job] { return job.cancelled.load(); },
                                  [&job, &events](std::uint64_t bytes) {
                                    job.done.fetch_add(bytes);
                                    report_paced(events, job);
                                  },
                                  [&job, &events](std::uint64_t bytes) {
                                    job.received.fetch_add(bytes);
                                    report_paced(events, job);
                                  }};
  update::PackDownloads downloads(next, context.base, answer.packs, context.throttle, control);
  const update::StageFolders folders{dir, update::sibling_folder(dir, update::Purpose::Staging)};
  auto built = update::build_files(plan, next, old, folders, update::fetch_through(downloads));
  // Comes before the result is looked at, so the paced reports are closed after a failed build
  // too.
  finish_paced(events, job);
  counters = downloads.counters();
  return built;
}

// Every file the swap will move in or keep must still be what was planned.
std::expected<void, UpdateError> check_sources(const std::string& dir, const GameManifest& next,
                                               const UpdatePlan& plan) {
  // One flag for each file of the release, by its index in next.files. The plan must come from
  // this same manifest: an index past the end would write outside the vector.
  std::vector<bool> in_place(next.files.size(), false);
  for (const auto index : plan.in_place) in_place[index] = true;
  const std::string staged = update::staged_files(dir);
  for (std::size_t i = 0; i < next.files.size(); ++i) {
    const auto& file = next.files[i];
    // Each file is looked for in one place only. With three files and in_place holding 1, file 1
    // is checked in the game folder and files 0 and 2 in staging.
    const std::string source = update::path_in(in_place[i] ? dir : staged, file.path);
    auto found = platform::metadata_no_follow(source);
    // Links are not followed, so a link fails even when its target has the right size. Kind and
    // size decide here; the contents are not hashed again.
    if (!found || found->is_link || found->kind != platform::EntryKind::File ||
        found->size != file.size) {
      return std::unexpected(update::with_message(update::UpdateErrorKind::Changed, file.path));
    }
  }
  return {};
}

}  // namespace

std::string seconds_since(std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", took.count());
  return text;
}

// Climbs one parent at a time until something exists. For "D:\Games\New" with only "D:\Games"
// present, the second round finds the folder and its drive is asked.
std::optional<std::uint64_t> free_bytes_for(const std::string& folder) {
  std::string path = folder;
  for (;;) {
    if (platform::metadata_no_follow(path)) break;
    // Copied into its own string, because parent_path can return a view into `path`, which is
    // overwritten below.
    const std::string parent(platform::parent_path(path));
    // The top is reached without finding anything, for instance on a drive that is not there.
    // Without this test the loop would not end.
    if (parent.empty() || parent == path) return std::nullopt;
    path = parent;
  }
  auto free = platform::free_space(path);
  if (!free) return std::nullopt;
  return *free;
}

// Claims before it scans, unlike update_run, which plans first and claims only when the plan has
// something to stage.
std::expected<UpdatePlan, UpdateError> claim_and_plan(const std::string& dir,
                                                      const GameManifest& next,
                                                      const GameManifest* old) {
  if (auto claimed = update::claim_folder(dir, update::Purpose::Staging, new_paths(next));
      !claimed) {
    return std::unexpected(claimed.error());
  }
  auto planned = update::plan_update(next, old, update::scan_local(dir, next, old));
  // Planning fails with an error type of its own, which manifest_error turns into the UpdateError
  // used here.
  if (!planned) return std::unexpected(update::manifest_error(planned.error()));
  return std::move(*planned);
}

StagedRelease stage_release(const std::string& dir, const std::string& base,
                            const GameManifest& next, const GameManifest* old,
                            const Throttle* throttle) {
  auto planned = claim_and_plan(dir, next, old);
  if (!planned) return {std::unexpected(planned.error()), {}, {}};
  // update_run gets its pack addresses from the PlanAnswer; here they are made from the names, so
  // "a.pack" becomes "/packs/a.pack" under `base`.
  std::map<std::string, std::string> packs;
  for (const std::string& name : next.packs) packs.emplace(name, "/packs/" + name);
  // The empty control means no pausing, cancelling or progress reports.
  update::PackDownloads downloads(next, base, std::move(packs), throttle, {});
  const update::StageFolders folders{dir, update::sibling_folder(dir, update::Purpose::Staging)};
  auto built = update::build_files(*planned, next, old, folders, update::fetch_through(downloads));
  // The plan is moved out only now that build_files is done with it. A failed build still returns
  // it, along with the counters.
  return {std::move(built), std::move(*planned), downloads.counters()};
}

// `old` may be null when no earlier release is known; the log then says "(nothing)" and the
// result's `before` stays empty.
std::expected<UpdateResult, UpdateError> update_run(const std::string& dir,
                                                    const GameManifest& next,
                                                    const GameManifest* old,
                                                    const PlanAnswer& answer,
                                                    JobContext& context) {
  const auto start = std::chrono::steady_clock::now();
  if (auto checked = check_game_folder(dir); !checked) return std::unexpected(checked.error());
  if (auto finished = finish_earlier_change(dir); !finished) {
    return std::unexpected(finished.error());
  }
  const std::string from = old ? old->label : "(nothing)";
  log::info(log::target::update, "update: " + next.game + " " + from + " → " + next.label +
                                     " in " + mask_profile(dir));

  auto planned = update::plan_update(next, old, update::scan_local(dir, next, old));
  if (!planned) return std::unexpected(update::manifest_error(planned.error()));
  const UpdatePlan& plan = *planned;
  log::info(log::target::update, update::plan_summary(plan));
  if (auto space = check_space(dir, plan); !space) return std::unexpected(space.error());
  announce_total(context, plan);

  // Stays at its defaults when stage has nothing to build, so the closing log line and the result
  // can use it either way.
  update::DownloadCounters counters;
  if (auto built = stage(dir, next, old, plan, answer, context, counters); !built) {
    return std::unexpected(built.error());
  }

  // The wait comes after staging, so the long download does not need the game closed. If no claim
  // is given, the run ends with GameRunning before discard_staging, and the staged files stay for
  // a later run.
  auto claim = wait_for_game_closed(context.job, context.events, context.guard, context.running);
  if (!claim) {
    log::info(log::target::update, "update: " + next.label +
                                       " staged, waiting for the game to close before the swap");
    return std::unexpected(update::with_message(update::UpdateErrorKind::GameRunning, {}));
  }
  // Kept in the context and not in a local, so the claim outlasts this function, also when a step
  // below fails. The sources are checked only after it, since files may have changed during the
  // download and the wait.
  context.claim.emplace(std::move(*claim));
  if (auto sources = check_sources(dir, next, plan); !sources) {
    return std::unexpected(sources.error());
  }
  if (auto swapped = update::swap_in(dir, next, old, plan); !swapped) {
    return std::unexpected(swapped.error());
  }
  // Reached only after a successful swap; a failed one returns above and leaves the staging folder
  // as it is.
  update::discard_staging(dir);

  log::info(log::target::update, "update: " + mask_profile(dir) + " is now " + next.label + " (" +
                                     seconds_since(start) + " s, " +
                                     update::megabytes(counters.downloaded) + " MB downloaded, " +
                                     std::to_string(counters.retries) + " retries)");
  UpdateResult result;
  result.label = next.label;
  if (old) result.before = old->label;
  result.kept = plan.in_place.size();
  // Counts what the plan took from staging, whichever run built it: 3 files staged earlier and 5
  // built now give 8.
  result.built = plan.staged.size() + plan.to_build.size();
  result.removed = plan.to_remove.size();
  result.reused = plan.reused;
  result.downloaded = counters.downloaded;
  result.requests = counters.requests;
  result.retries = counters.retries;
  return result;
}

}  // namespace corvane
