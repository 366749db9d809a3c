// The one error type of the update engine and the folder transactions: the
// kind of failure decides what callers do, its text goes to the log and its
// key to the page.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::update {

enum class UpdateErrorKind {
  Manifest,
  Space,
  Download,
  Disk,
  Changed,
  Swap,
  InTheWay,
  RecoveryRequired,
  GameRunning,
};

struct UpdateError {
  UpdateErrorKind kind = UpdateErrorKind::Disk;
  // The message (Manifest, Download, Disk, Swap, InTheWay), the path
  // (Changed) or the failure's text (RecoveryRequired).
  std::string message;
  std::string recovery;  // RecoveryRequired: why undoing failed
  std::uint64_t needed = 0;  // Space, in bytes
  std::uint64_t free = 0;    // Space, in bytes

  // The text of the log and of error details.
  std::string text() const;
  // The error key, with its detail where it carries one.
  std::string key() const;
};

// Bytes as whole MB (MiB), rounded down: how every figure of the engine's
// texts and keys is written.
std::string megabytes(std::uint64_t bytes);

UpdateError with_message(UpdateErrorKind kind, std::string message);
UpdateError manifest_error(std::string message);
UpdateError download_error(std::string message);
UpdateError disk_error(std::string message);
UpdateError in_the_way(std::string message);
UpdateError space_error(std::uint64_t needed, std::uint64_t free);

}  // namespace corvane::update
