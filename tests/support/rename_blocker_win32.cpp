#include <windows.h>

#include "support/rename_blocker.h"

namespace corvane::test {

RenameBlocker::RenameBlocker(const std::filesystem::path& file) : file_(file) {
  // Readers may still open it; a rename or a delete may not.
  const HANDLE handle =
      CreateFileW(file_.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) state_ = reinterpret_cast<long long>(handle);
}

RenameBlocker::~RenameBlocker() {
  release();
}

void RenameBlocker::release() {
  if (state_ != -1) CloseHandle(reinterpret_cast<HANDLE>(state_));
  state_ = -1;
}

}  // namespace corvane::test
