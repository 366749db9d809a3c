// Processes: the snapshot the running check reads, and starting children.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace corvane::platform {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::string exe_name;  // file name of the executable, as exact as the system tells it
};

// Every process the system lists at this moment.
Result<std::vector<ProcessEntry>> process_snapshot();

// The full path of the process's executable image. Fails when the process is
// gone or may not be queried.
Result<std::string> process_image_path(std::uint32_t pid);

// A started child. Moving transfers the handle; destroying it neither waits
// for nor ends the process.
class Process {
 public:
  Process() = default;
  Process(std::uint32_t pid, std::intptr_t handle) : pid_(pid), handle_(handle) {}
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  std::uint32_t pid() const { return pid_; }

  // Blocks until the process ends and answers its exit code.
  Result<int> wait();

 private:
  std::uint32_t pid_ = 0;
  std::intptr_t handle_ = -1;  // the process handle on Windows; unused on POSIX
};

// Starts `exe` with `args` (not including the program itself) in `workdir`.
Result<Process> start_process(const std::string& exe, const std::vector<std::string>& args,
                              const std::string& workdir);

// Starts `exe` with `args` and lets it run on its own (an opener, a browser):
// nothing waits for it, yet once it ends nothing of it stays behind either.
Result<void> start_detached(const std::string& exe, const std::vector<std::string>& args);

}  // namespace corvane::platform
