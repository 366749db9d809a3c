/*
 * Turns log records into single lines and sends them to standard output and a size-capped file.
 * The outputs and flags sit in one process-wide Logger, whose mutex keeps lines from different
 * threads from mixing. write formats its line before taking the lock and discards it if start has
 * not been called.
 */
#include "log/log.h"

#include <cstdio>
#include <mutex>

#include "platform/files.h"

namespace corvane::log {
namespace {

struct Logger {
  std::mutex lock;
  Outputs outputs;
  bool started = false;
  bool file_failed = false;  // reported once on standard error, not on every line
};

Logger& logger() {
  static Logger instance;
  return instance;
}

const char* level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "INFO";
}

// Keeps the last two digits with a leading zero: 7 gives "07", 123 would give "23".
void append_two_digits(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

void start(Outputs outputs) {
  auto& state = logger();
  std::lock_guard guard(state.lock);
  state.outputs = std::move(outputs);
  state.started = true;
  // New outputs may report a file failure of their own once.
  state.file_failed = false;
}

std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message) {
  using namespace std::chrono;
  // floor rounds towards the earlier day, so the time of day is never negative, even before 1970.
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(when - day)};

  std::string line = "[";
  line += std::to_string(static_cast<int>(date.year()));
  line += '-';
  append_two_digits(line, static_cast<unsigned>(date.month()));
  line += '-';
  append_two_digits(line, static_cast<unsigned>(date.day()));
  line += "][";
  append_two_digits(line, static_cast<unsigned>(time.hours().count()));
  line += ':';
  append_two_digits(line, static_cast<unsigned>(time.minutes().count()));
  line += ':';
  append_two_digits(line, static_cast<unsigned>(time.seconds().count()));
  line += "][";
  line += target;
  line += "][";
  line += level_name(level);
  line += "] ";
  // Each break is replaced on its own, so a "\r\n" pair leaves two spaces.
  for (char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  return line;
}

void write(Level level, std::string_view target, std::string_view message) {
  // Leaves before the clock is read or a line is built, which keeps dropped records cheap.
  if (level == Level::Debug || level == Level::Trace) return;
  auto& state = logger();
  const std::string line = format_line(std::chrono::system_clock::now(), level, target, message);
  std::lock_guard guard(state.lock);
  if (!state.started) return;
  if (state.outputs.standard_output) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed per line, so that a crash does not lose records still in the buffer.
    std::fflush(stdout);
  }
  if (state.outputs.file.empty()) return;
  if (auto written = platform::append_capped(state.outputs.file, line, kFileLimit);
      !written && !state.file_failed) {
    // Silences only the report: later records still try the file.
    state.file_failed = true;
    std::fprintf(stderr, "launcher.log cannot be written: %s\n", written.error().text().c_str());
  }
}

}  // namespace corvane::log
