// Bringing the offered installer into the update folder: reused when it is
// already there and matches the feed, otherwise downloaded beside its final
// name and renamed only once its size and SHA-256 match.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "common/events.h"
#include "selfupdate/latest.h"

namespace corvane::selfupdate {

// One installer download at a time: a lock in this process and a lock file
// in the update folder, which other launchers of the same user respect. What
// it guards: only its holder makes, renames or starts the installer, so a
// file that was verified under it is still that file when it starts.
class DownloadLock {
 public:
  DownloadLock(DownloadLock&&) noexcept = default;
  ~DownloadLock();

 private:
  friend std::expected<DownloadLock, std::string> lock_downloads();
  struct Held;
  explicit DownloadLock(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

// Waits until no other download runs. The failure's text when the update
// folder or its lock file cannot be had.
std::expected<DownloadLock, std::string> lock_downloads();

// The installer's path, or an error key: "error.selfUpdate.damaged" when the
// bytes do not match the feed, "error.selfUpdate.failed|{text}" for any other
// failure. Emits "launcher-update-progress" at most once per whole percent.
// The caller holds the download lock.
std::expected<std::string, std::string> fetch_installer(const Latest& offer, EventSink& events,
                                                        const DownloadLock& held);

// Whether the file at `path` has the offer's size and SHA-256.
bool matches_offer(const std::string& path, const Latest& offer);

}  // namespace corvane::selfupdate
