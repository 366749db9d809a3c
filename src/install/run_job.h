// The job runner of installs, updates and repairs: ask the members area for a
// plan, fetch and check its manifest, find the installed release's manifest,
// run the update, and ask once more when a download link expired meanwhile.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "auth/auth_state.h"
#include "install/jobs.h"
#include "install/update_run.h"

namespace corvane {

struct JobAsk {
  std::string game;
  std::string edition;
  std::optional<std::string> installed;  // the folder's label; none for an install
};

struct JobEnd {
  bool cancelled = false;
  UpdateResult result;  // when not cancelled
};

// Blocking, on the job's thread; fails with an error key. The job's kind
// decides what is asked for (a repair wants the installed release again).
std::expected<JobEnd, std::string> run_job(AuthState& auth, const JobAsk& ask,
                                           JobContext& context);

// {"result": "done", "label", "downloaded"} or {"result": "cancelled"}.
Json job_result_json(const JobEnd& end);

}  // namespace corvane
