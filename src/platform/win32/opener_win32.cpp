#include <windows.h>
// The headers below need the one above first.
#include <shellapi.h>

#include "platform/environment.h"
#include "platform/opener.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {

Result<void> open_folder(const std::string& path) {
  auto root = environment_variable("SystemRoot");
  const std::string explorer = join_path(root ? *root : "C:\\Windows", "explorer.exe");
  // Fire and forget: the handle closes with `started`, Explorer runs on.
  auto started = start_process(explorer, {path}, "");
  if (!started) return std::unexpected(started.error());
  return {};
}

Result<void> open_url(const std::string& url) {
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", win32::to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are errors, most of them system error codes.
  if (result <= 32) {
    return std::unexpected(win32::os_error("open", url, static_cast<unsigned long>(result)));
  }
  return {};
}

}  // namespace corvane::platform
