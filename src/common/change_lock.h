// Read, change and write a small file of the launcher's own one change at a
// time, in this process and against every other launcher process (the window
// and a headless call beside it): each change writes the whole file, so two
// at once would lose one of them.
#pragma once

#include <expected>
#include <mutex>
#include <string>

#include "platform/file_lock.h"

namespace corvane {

struct ChangeLock {
  std::unique_lock<std::mutex> threads;
  platform::FileLock processes;
};

// Takes `threads` (the file's own lock within this process; a lock file
// alone would not keep two threads apart everywhere), then "{path}.lock".
// The failure's text has the profile folder masked.
std::expected<ChangeLock, std::string> take_change_lock(std::mutex& threads,
                                                        const std::string& path);

}  // namespace corvane
