#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/process.h"

namespace corvane {

// Unknown: the processes could not all be looked at and none matched. Claims
// and play treat it as running; the library listing as not running.
enum class Running { No, Yes, Unknown };

// One look at the processes, asked about many executables: the library listing
// checks every game against the same moment instead of listing the processes
// once per game.
class ProcessSnapshot {
 public:
  static ProcessSnapshot take();

  // Whether a process runs whose image is the executable at `exe_path`: the
  // processes with the same file name (case-sensitive) are asked for their
  // full image path, which must have the executable's guard key, as given or
  // with both paths in their canonical forms.
  Running state(std::string_view exe_path);

 private:
  bool taken_ = false;
  std::vector<platform::ProcessEntry> processes_;
  // Image paths already asked for, by process id; none when the query failed.
  std::unordered_map<std::uint32_t, std::optional<std::string>> images_;
};

// A fresh snapshot for a single executable.
Running running_state(std::string_view exe_path);

}  // namespace corvane
