#include "guard/running.h"

#include "guard/guard_key.h"
#include "platform/path.h"
#include "platform/process.h"

namespace corvane {

Running running_state(std::string_view exe_path) {
  auto snapshot = platform::process_snapshot();
  if (!snapshot) return Running::Unknown;
  const std::string_view name = platform::file_name(exe_path);
  const std::string key = guard_key(exe_path);
  bool unanswered = false;
  for (const auto& process : *snapshot) {
    if (process.exe_name != name) continue;
    auto image = platform::process_image_path(process.pid);
    if (!image) {
      unanswered = true;
    } else if (guard_key(*image) == key) {
      return Running::Yes;
    }
  }
  return unanswered ? Running::Unknown : Running::No;
}

}  // namespace corvane
