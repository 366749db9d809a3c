/*
 * Tells whether an executable runs by comparing its path with the image paths of processes from a
 * single listing. `take` fills the list, and `state` can then be asked again and again; it caches
 * each image path it looks up, failures included. That cache changes without a lock, so one
 * snapshot must not be shared between threads unguarded.
 */
#include "guard/running.h"

#include "guard/canonical_form.h"
#include "guard/guard_key.h"
#include "platform/path.h"

namespace corvane {

ProcessSnapshot ProcessSnapshot::take() {
  ProcessSnapshot snapshot;
  auto processes = platform::process_snapshot();
  if (processes) {
    snapshot.taken_ = true;
    snapshot.processes_ = std::move(*processes);
  }
  return snapshot;
}

Running ProcessSnapshot::state(std::string_view exe_path) {
  // Without a list nothing can be ruled out.
  if (!taken_) return Running::Unknown;
  const std::string_view name = platform::file_name(exe_path);
  const std::string key = guard_key(exe_path);
  // The outer optional says whether it was worked out, the inner one whether a canonical form
  // exists, so a failure isn't tried again for each process.
  std::optional<std::optional<std::string>> canonical_key;  // worked out on first need
  bool unanswered = false;
  for (const auto& process : processes_) {
    if (process.exe_name != name) continue;
    auto known = images_.find(process.pid);
    if (known == images_.end()) {
      auto image = platform::process_image_path(process.pid);
      known = images_.emplace(process.pid, image ? std::optional(*image) : std::nullopt).first;
    }
    if (!known->second) {
      // The search goes on, since a later match still answers Yes.
      unanswered = true;
      continue;
    }
    if (guard_key(*known->second) == key) return Running::Yes;
    // The system reports the image with links, junctions and substituted
    // drives resolved, so a game reached through one matches only this way.
    if (!canonical_key) {
      const auto canonical = canonical_form(std::string(exe_path));
      canonical_key = canonical ? std::optional(guard_key(*canonical)) : std::nullopt;
    }
    const auto image = canonical_form(*known->second);
    if (*canonical_key && image && guard_key(*image) == **canonical_key) return Running::Yes;
  }
  return unanswered ? Running::Unknown : Running::No;
}

Running running_state(std::string_view exe_path) {
  return ProcessSnapshot::take().state(exe_path);
}

}  // namespace corvane
