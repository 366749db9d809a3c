// The launcher's line logger: "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message"
// in UTC, to standard output and to "launcher.log". Debug and trace records are
// dropped; a file that would grow past 512 KiB is emptied and started afresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::log {

enum class Level { Error, Warn, Info, Debug, Trace };

namespace target {
inline constexpr std::string_view lib = "corvane_lib";
inline constexpr std::string_view settings = "corvane_lib::settings";
inline constexpr std::string_view library = "corvane_lib::library";
inline constexpr std::string_view install = "corvane_lib::install";
inline constexpr std::string_view steam = "corvane_lib::steam";
inline constexpr std::string_view shortcuts = "corvane_lib::shortcuts";
inline constexpr std::string_view diagnostics = "corvane_lib::diagnostics";
inline constexpr std::string_view auth = "corvane_lib::auth";
inline constexpr std::string_view content = "corvane_lib::content";
inline constexpr std::string_view selfupdate = "corvane_lib::selfupdate";
inline constexpr std::string_view update = "corvane_lib::update";
inline constexpr std::string_view update_stage = "corvane_lib::update::stage";
inline constexpr std::string_view update_swap = "corvane_lib::update::swap";
inline constexpr std::string_view update_owner = "corvane_lib::update::owner";
inline constexpr std::string_view update_remove = "corvane_lib::update::remove";
inline constexpr std::string_view uninstall = "corvane_lib::install::uninstall";
}  // namespace target

inline constexpr std::uint64_t kFileLimit = 512 * 1024;

struct Outputs {
  bool standard_output = true;
  std::string file;  // empty: no file
};

// Until this is called, records go nowhere. Calling it again replaces the outputs.
void start(Outputs outputs);

void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) {
  write(Level::Error, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
  write(Level::Warn, target, message);
}
inline void info(std::string_view target, std::string_view message) {
  write(Level::Info, target, message);
}
inline void debug(std::string_view target, std::string_view message) {
  write(Level::Debug, target, message);
}

// One record as a line, line feed included; line breaks inside the message
// become spaces so that a record is always one line.
std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message);

}  // namespace corvane::log
