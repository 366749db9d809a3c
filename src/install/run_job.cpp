/*
 * Carries an install, update or repair from the plan request to its result. `run_job` asks for a
 * plan and hands it to `job_body`, which fetches and matches the manifests, recovers the folder if
 * needed and calls `update_run`; `finish_run` then sorts the outcome into done, cancelled, expired
 * link or error key. An `Attempt` carries the expired case back to the loop in `run_job`, which
 * asks for one new plan. The `JobContext` is shared by all steps and holds the job record and the
 * folder claim.
 */
#include "install/run_job.h"

#include "common/error_key.h"
#include "common/mask.h"
#include "install/manifest_fetch.h"
#include "log/log.h"
#include "signature/signature.h"
#include "update/journal.h"
#include "update/manifest_store.h"
#include "update/recovery.h"
#include "update/restore.h"
#include "update/swap.h"

namespace corvane {
namespace {

using update::GameManifest;
using update::UpdateError;
using update::UpdateErrorKind;

// The `Download` kind covers other failures too, so the text decides. If the wording of that
// message changes, this phrase must change with it, or expired links end the job without a second
// try.
bool link_expired(const UpdateError& error) {
  return error.kind == UpdateErrorKind::Download &&
         error.message.find("link has expired") != std::string::npos;
}

// How an attempt ended: the job's end, or a new plan wanted.
struct Attempt {
  // One of the two members is set: `run_job` reads `expired` without a test once `end` is empty.
  std::optional<JobEnd> end;
  std::optional<UpdateError> expired;  // when the links expired
};

using AttemptResult = std::expected<Attempt, std::string>;

Attempt expired(const UpdateError& error) {
  return Attempt{std::nullopt, error};
}

// Finds the manifest of the release now in the folder, from the plan's link or from the kept
// copies. Nothing here fails the job: without a manifest the update still runs, but with less
// known about the old files.
std::optional<GameManifest> fetch_installed(const JobAsk& ask, const PlanAnswer& answer,
                                            const signature::PublicKey& key,
                                            JobContext& context) {
  auto warn = [](const std::string& error) {
    log::warn(log::target::install, "job: the installed version's manifest isn't usable (" +
                                        error + "); reusing only matching files");
  };
  // When the plan names the offered label as the installed one, there is no fetch and the kept
  // copy below is tried.
  if (answer.installed && answer.installed->label != answer.release->label) {
    auto fetched = fetch_manifest(context.base, answer.installed->manifest, key);
    if (!fetched) {
      warn(fetched.error().text());
      return std::nullopt;
    }
    // Compared with what the job asked for, not with what the plan says. When `ask.installed` is
    // empty it equals no label, so the manifest is refused.
    if (fetched->manifest.game != ask.game || fetched->manifest.label != ask.installed) {
      warn("it names another release");
      return std::nullopt;
    }
    return std::move(fetched->manifest);
  }
  if (!ask.installed) return std::nullopt;
  auto dir = update::manifests_dir();
  if (!dir) return std::nullopt;
  auto kept = update::load_cached_manifest(*dir, ask.game, *ask.installed, key);
  if (!kept) warn("no kept copy");
  return kept;
}

// Records the recovery the folder now needs, through the job's claim when it
// holds one.
void record_recovery(JobContext& context, const UpdateError& error) {
  const std::string key = update::recovery_key(error);
  // The claim is dropped once the key is recorded. Without one, a short claim for "recovering" is
  // taken instead, and if that is refused no key is recorded.
  if (context.claim) {
    context.claim->record(key);
    context.claim.reset();
    return;
  }
  if (auto claim = context.guard.claim(context.job.dir, activity::recovering)) claim->record(key);
}

void keep_and_clean(const JobAsk& ask, const FetchedManifest& fetched, JobContext& context) {
  if (auto dir = update::manifests_dir()) {
    update::keep_manifest(*dir, ask.game, fetched.manifest.label, fetched.body, fetched.signature);
  }
  // A repair puts back the release that was installed, so its backup holds no earlier version
  // worth keeping. An install's or update's backup stays.
  if (context.job.kind != JobKind::Repair) return;
  auto journal = update::read_journal(context.job.dir);
  // The backup is discarded only if the journal can be read, exists and says `Swapped`; in other
  // states the backup may still be needed to recover the folder.
  if (!journal || !*journal || (*journal)->state != update::JournalState::Swapped) return;
  if (auto discarded = update::discard_backup(context.job.dir); !discarded) {
    log::warn(log::target::install,
              "job: the repaired files' backup stays for now: " + discarded.error().text());
  }
}

void log_done(const GameManifest& next, const UpdateResult& result) {
  log::info(log::target::install,
            "job: " + next.game + " (" + next.variant + ") " + result.before.value_or("(nothing)") +
                " → " + result.label + ": " + std::to_string(result.kept) + " files kept, " +
                std::to_string(result.built) + " built, " + std::to_string(result.removed) +
                " removed; " + update::megabytes(result.reused) + " MB reused, " +
                update::megabytes(result.downloaded) + " MB downloaded in " +
                std::to_string(result.requests) + " requests (" +
                std::to_string(result.retries) + " retries)");
}

AttemptResult finish_run(const JobAsk& ask, const FetchedManifest& fetched,
                         std::expected<UpdateResult, UpdateError> run, JobContext& context) {
  if (run) {
    keep_and_clean(ask, fetched, context);
    log_done(fetched.manifest, *run);
    return Attempt{JobEnd{false, std::move(*run)}, std::nullopt};
  }
  const UpdateError& error = run.error();
  // Comes before the cancel and expiry checks: a folder left half changed must be recorded and
  // reported even if the job was cancelled, and must not go into a second attempt from here.
  if (update::needs_recovery(context.job.dir)) {
    record_recovery(context, error);
    return std::unexpected(error.key());
  }
  // Comes before the expiry check so that a cancelled job doesn't ask for a new plan. A run that
  // succeeded despite a late cancel has already been answered as done above.
  if (context.job.cancelled.load()) return Attempt{JobEnd{true, {}}, std::nullopt};
  if (link_expired(error)) return expired(error);
  return std::unexpected(error.key());
}

AttemptResult job_body(const JobAsk& ask, const PlanAnswer& answer,
                       const signature::PublicKey& key, JobContext& context) {
  if (!answer.release || !answer.manifest) {
    return std::unexpected(std::string(keys::install_no_release));
  }
  // A repair puts back what is installed; a members area that offers another
  // release would have it update the folder against the wrong old manifest.
  if (context.job.kind == JobKind::Repair && answer.release->label != ask.installed) {
    log::warn(log::target::install, "job: the repair plan offers " + answer.release->label +
                                        ", not the installed " +
                                        ask.installed.value_or("(nothing)"));
    return std::unexpected(std::string(keys::repair_unavailable));
  }
  auto fetched = fetch_manifest(context.base, *answer.manifest, key);
  if (!fetched) {
    // The manifest's own link can expire as well, and is handled like an expired link in the
    // update itself.
    if (link_expired(fetched.error())) return expired(fetched.error());
    return std::unexpected(fetched.error().key());
  }
  const GameManifest& next = fetched->manifest;
  // A valid signature shows who signed the manifest, not that it is the release on offer, so one
  // for another game, label or edition is refused here.
  if (next.game != ask.game || next.label != answer.release->label ||
      next.edition != answer.release->edition) {
    return std::unexpected(
        update::manifest_error("the manifest isn't the release the plan offered").key());
  }
  std::optional<GameManifest> old;
  const bool repair = context.job.kind == JobKind::Repair;
  if (!repair) old = fetch_installed(ask, answer, key, context);
  // Settles what an earlier run left behind before `update_run` works on the folder. A returned
  // key means the recovery was refused and ends the job.
  if (update::needs_recovery(context.job.dir)) {
    if (auto refused = update::ensure_recovered(context.guard, context.job.dir)) {
      return std::unexpected(*refused);
    }
  }
  // A repair compares the folder with the very release it installs, so `next` serves as both
  // sides. Otherwise this is the installed manifest, or null if none was found. The pointer leads
  // into locals that outlive the `update_run` call.
  const GameManifest* before = repair ? &next : old ? &*old : nullptr;
  auto run = update_run(context.job.dir, next, before, answer, context);
  return finish_run(ask, *fetched, std::move(run), context);
}

void log_offer(const JobAsk& ask, const PlanAnswer& answer, JobKind kind) {
  if (!answer.release) return;
  log::info(log::target::install, std::string("job: ") + kind_name(kind) + " " + ask.game + " " +
                                      ask.installed.value_or("(nothing)") + " → " +
                                      answer.release->label + " (" + answer.release->status + ")");
}

}  // namespace

std::expected<JobEnd, std::string> run_job(AuthState& auth, const JobAsk& ask,
                                           JobContext& context) {
  auto key = signature::publisher_key();
  if (!key) return std::unexpected(error_with_detail(keys::generic, key.error()));
  const JobKind kind = context.job.kind;
  // Two attempts at most. If a link expires in the first, a new plan brings new links; if one
  // expires again in the second, its error key is the answer. Other errors end the job at once.
  for (int attempt = 1;; ++attempt) {
    auto answer = request_plan(auth, {ask.game, ask.edition, ask.installed,
                                      kind == JobKind::Repair, true});
    if (!answer) return std::unexpected(answer.error());
    log_offer(ask, *answer, kind);
    auto ended = job_body(ask, *answer, *key, context);
    if (!ended) return std::unexpected(ended.error());
    if (ended->end) return std::move(*ended->end);
    if (attempt == 2) return std::unexpected(ended->expired->key());
    log::info(log::target::install, "job: " + ended->expired->text() + "; asking for a new plan");
    // The first attempt may have moved the phase on, so it is set back before the new plan is
    // requested.
    enter_phase(context.events, context.job, JobPhase::Checking);
  }
}

Json job_result_json(const JobEnd& end) {
  Json out;
  if (end.cancelled) {
    out["result"] = "cancelled";
    return out;
  }
  out["result"] = "done";
  out["label"] = end.result.label;
  out["downloaded"] = end.result.downloaded;
  return out;
}

}  // namespace corvane
