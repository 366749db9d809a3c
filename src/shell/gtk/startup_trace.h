// Where the time to the first frame goes: milestones of the start-up in
// milliseconds since the process began, written to the log when
// CORVANE_TRACE_STARTUP is set (development builds only).
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::gtk {

// Milliseconds since the kernel started the process (10 ms steps).
std::int64_t ms_since_process_start();

// Logs "start-up trace: {milestone} at {ms} ms" when tracing is on.
void trace_startup(std::string_view milestone, std::int64_t at_ms = ms_since_process_start());

}  // namespace corvane::gtk
