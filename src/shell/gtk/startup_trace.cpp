/*
 * Measures start-up milestones from the moment the kernel started the process, by setting the
 * start tick in /proc/self/stat against the boot clock, and logs them when tracing is on.
 */
#include "shell/gtk/startup_trace.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "log/log.h"

namespace corvane::gtk {
namespace {

// The process's start in clock ticks since boot (field 22 of its stat line).
std::int64_t start_ticks() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  std::getline(in, line);
  // The program's name stands in parentheses and may itself hold spaces or a ')', so fields are
  // counted from the last one; the next is field 3.
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(line.substr(name_end + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return std::strtoll(field.c_str(), nullptr, 10);
}

bool tracing() {
#ifdef CORVANE_DEV
  static const bool on = std::getenv("CORVANE_TRACE_STARTUP") != nullptr;
  return on;
#else
  return false;
#endif
}

}  // namespace

std::int64_t ms_since_process_start() {
  // Read once and kept. At 100 ticks a second, tick 12345 becomes 123450 ms.
  static const std::int64_t start_ms = start_ticks() * 1000 / sysconf(_SC_CLK_TCK);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1'000'000 - start_ms;
}

void trace_startup(std::string_view milestone, std::int64_t at_ms) {
  if (!tracing()) return;
  log::info(log::target::lib, "start-up trace: " + std::string(milestone) + " at " +
                                  std::to_string(at_ms) + " ms");
}

}  // namespace corvane::gtk
