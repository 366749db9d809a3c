/*
 * Passes a held lock between FileLock objects; -1 marks one without a lock.
 */
#include "platform/file_lock.h"

#include <utility>

namespace corvane::platform {

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  // The lock held before now lives until `other` is destroyed.
  std::swap(handle_, other.handle_);
  return *this;
}

FileLock::~FileLock() {
  release();
}

}  // namespace corvane::platform
