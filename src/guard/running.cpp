#include "guard/running.h"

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
  if (!taken_) return Running::Unknown;
  const std::string_view name = platform::file_name(exe_path);
  const std::string key = guard_key(exe_path);
  bool unanswered = false;
  for (const auto& process : processes_) {
    if (process.exe_name != name) continue;
    auto known = images_.find(process.pid);
    if (known == images_.end()) {
      auto image = platform::process_image_path(process.pid);
      known = images_.emplace(process.pid, image ? std::optional(*image) : std::nullopt).first;
    }
    if (!known->second) {
      unanswered = true;
    } else if (guard_key(*known->second) == key) {
      return Running::Yes;
    }
  }
  return unanswered ? Running::Unknown : Running::No;
}

Running running_state(std::string_view exe_path) {
  return ProcessSnapshot::take().state(exe_path);
}

}  // namespace corvane
