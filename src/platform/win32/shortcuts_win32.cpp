// Shell links through COM. Each call initialises COM for its own thread and
// undoes only what it did itself, so it works from any thread of the launcher.
#include <windows.h>
// The headers below need the one above first.
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <cwchar>

#include "platform/shortcuts.h"
#include "platform/win32/com_ptr_win32.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {
namespace {

using win32::ComPtr;
using win32::status_error;
using win32::to_wide;

// A thread already initialised in another apartment mode is used as it is.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    // S_FALSE counts as success and needs its own CoUninitialize. RPC_E_CHANGED_MODE is a failure
    // that added no reference, and undoing it would take COM away from the code that set it up.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

OsError com_unavailable(const ComScope& com, const std::string& path) {
  const std::string message = "COM is unavailable (" + win32::status_code_text(com.result()) + ")";
  return OsError{"initialise COM", path, static_cast<int>(com.result()), message, false, false};
}

// S_FALSE and other success codes pass; only a negative HRESULT becomes an error naming the step.
Result<void> check(HRESULT result, const char* step, const std::string& path) {
  if (FAILED(result)) return std::unexpected(status_error(step, path, result));
  return {};
}

}  // namespace

Result<void> write_shortcut(const Shortcut& shortcut) {
  // Declared before the COM pointers, so it is destroyed after them and COM is still up when they
  // go.
  ComScope com;
  if (!com.usable()) return std::unexpected(com_unavailable(com, shortcut.path));
  const auto& at = shortcut.path;
  ComPtr<IShellLinkW> link;
  // Each later step runs only while `step` holds success, so the first failure skips the rest and
  // is what the caller gets. Nothing is written to disk before Save, so a failed setter leaves a
  // file already at the path as it was.
  auto step = check(
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out()),
      "creating a shortcut", at);
  if (step) step = check(link->SetPath(to_wide(shortcut.target).c_str()), "SetPath", at);
  if (step) {
    step = check(link->SetWorkingDirectory(to_wide(shortcut.working_dir).c_str()),
                 "SetWorkingDirectory", at);
  }
  if (step) {
    step = check(link->SetDescription(to_wide(shortcut.description).c_str()), "SetDescription", at);
  }
  if (step) {
    // Without an icon of its own the shortcut shows the target's; index 0 picks the first icon in
    // that file.
    const std::string& icon = shortcut.icon.empty() ? shortcut.target : shortcut.icon;
    step = check(link->SetIconLocation(to_wide(icon).c_str(), 0), "SetIconLocation", at);
  }
  ComPtr<IPersistFile> file;
  if (step) {
    step = check(link->QueryInterface(IID_IPersistFile, file.out()), "saving the shortcut", at);
  }
  if (step) step = check(file->Save(to_wide(at).c_str(), TRUE), "saving the shortcut", at);
  return step;
}

Result<std::string> shortcut_target(const std::string& path) {
  ComScope com;
  if (!com.usable()) return std::unexpected(com_unavailable(com, path));
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  auto step = check(
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out()),
      "creating a shortcut", path);
  if (step) {
    step = check(link->QueryInterface(IID_IPersistFile, file.out()), "loading the shortcut", path);
  }
  // Loading only reads the link; Resolve is never called, so a target that has moved or gone is
  // reported as stored.
  if (step)
    step = check(file->Load(to_wide(path).c_str(), STGM_READ), "loading the shortcut", path);
  // The raw form: environment variables in the target stay as written.
  std::wstring target(32768, L'\0');
  if (step) {
    step =
        check(link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, SLGP_RAWPATH),
              "GetPath", path);
  }
  if (!step) return std::unexpected(step.error());
  // GetPath ends its text with a null, and the buffer began as all zeros, so a link without a file
  // path gives an empty string.
  target.resize(std::wcslen(target.c_str()));
  return win32::to_utf8(target);
}

}  // namespace corvane::platform
