#pragma once

#include <string_view>

namespace corvane {

// Unknown: the processes could not all be looked at and none matched. Claims
// and play treat it as running; the library listing as not running.
enum class Running { No, Yes, Unknown };

// Whether a process runs whose image is the executable at `exe_path`: the
// processes with the same file name (case-sensitive) are asked for their full
// image path, which must have the executable's guard key.
Running running_state(std::string_view exe_path);

}  // namespace corvane
