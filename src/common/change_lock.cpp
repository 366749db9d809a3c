/*
 * Pairs a mutex with a lock on a separate file beside `path`, never on `path` itself; when that
 * fails, returning releases the mutex.
 */
#include "common/change_lock.h"

#include "common/mask.h"

namespace corvane {

std::expected<ChangeLock, std::string> take_change_lock(std::mutex& threads,
                                                        const std::string& path) {
  std::unique_lock held(threads);
  auto processes = platform::lock_file(path + ".lock");
  if (!processes) return std::unexpected(mask_profile(processes.error().text()));
  return ChangeLock{std::move(held), std::move(*processes)};
}

}  // namespace corvane
