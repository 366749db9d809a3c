/*
 * Opens a folder in Explorer and hands a URL to the program registered for it. The folder goes
 * through a ready-made command line and start_with_command_line, so a failure comes back as a
 * system error code. The URL goes through ShellExecuteW, which answers with a number of its own
 * that is turned into text here. Neither waits for the program it starts: success means only that
 * the launch was accepted.
 */
#include <windows.h>
// The headers below need the one above first.
#include <objbase.h>
#include <shellapi.h>

#include "platform/environment.h"
#include "platform/opener.h"
#include "platform/path.h"
#include "platform/win32/command_line_win32.h"
#include "platform/win32/opener_win32.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {

namespace win32 {

std::wstring explorer_command_line(const std::wstring& explorer, const std::wstring& folder) {
  // quote_argument would not do here: it leaves an argument without blanks bare, and Explorer
  // would split D:\a,b at the comma.
  return L"\"" + explorer + L"\" \"" + folder + L"\"";
}

std::string shell_execute_error_text(long long code) {
  switch (code) {
    case 0:
      return "the system is out of memory or resources";
    case ERROR_FILE_NOT_FOUND:
      return "the file was not found";
    case ERROR_PATH_NOT_FOUND:
      return "the path was not found";
    case ERROR_BAD_FORMAT:
      return "the program is not a valid Windows program";
    case SE_ERR_ACCESSDENIED:
      return "access was denied";
    case SE_ERR_OOM:
      return "there was not enough memory";
    case SE_ERR_SHARE:
      return "a sharing violation occurred";
    case SE_ERR_ASSOCINCOMPLETE:
      return "the association of the link's kind is incomplete";
    case SE_ERR_DDETIMEOUT:
      return "the DDE request timed out";
    case SE_ERR_DDEFAIL:
      return "the DDE request failed";
    case SE_ERR_DDEBUSY:
      return "the DDE request was refused while others ran";
    case SE_ERR_NOASSOC:
      return "no program is associated with this kind of link";
    case SE_ERR_DLLNOTFOUND:
      return "a library the handler needs was not found";
    default:
      return "ShellExecute answered " + std::to_string(code);
  }
}

}  // namespace win32

namespace {

// ShellExecuteW may hand the work to a shell extension that needs COM on the
// calling thread; command threads never initialised it.
class ComOnThisThread {
 public:
  // S_FALSE, for a thread already in this kind of apartment, counts as success too and must be
  // matched by its own CoUninitialize.
  ComOnThisThread()
      : initialised_(
            SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
  }
  ~ComOnThisThread() {
    // A thread already in another apartment keeps it; only a successful call is undone.
    if (initialised_) CoUninitialize();
  }
  ComOnThisThread(const ComOnThisThread&) = delete;
  ComOnThisThread& operator=(const ComOnThisThread&) = delete;

 private:
  bool initialised_;
};

}  // namespace

Result<void> open_folder(const std::string& path) {
  // Has to come before the command line is built, since explorer_command_line adds quotes without
  // escaping any inside the path.
  if (path.find('"') != std::string::npos) {
    return std::unexpected(win32::os_error("open", path, ERROR_INVALID_NAME));
  }
  auto root = environment_variable("SystemRoot");
  const std::string explorer = join_path(root ? *root : "C:\\Windows", "explorer.exe");
  // Fire and forget: the handle closes with `started`, Explorer runs on.
  const std::wstring program = win32::to_wide(explorer);
  auto started = win32::start_with_command_line(
      program, win32::explorer_command_line(program, win32::to_wide(path)), "");
  if (!started) return std::unexpected(started.error());
  return {};
}

Result<void> open_url(const std::string& url) {
  const ComOnThisThread com;
  // Not a real handle: a value above 32 means success, and one of 32 or less is the error itself,
  // so GetLastError is not asked.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", win32::to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    // Only 2 and 3 set the not-found mark; 31 (no associated program), for example, leaves it
    // false.
    const bool missing = result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND;
    return std::unexpected(OsError{"open", url, static_cast<int>(result),
                                   win32::shell_execute_error_text(result), missing});
  }
  return {};
}

}  // namespace corvane::platform
