// The C runtime's argv and environment are in the ANSI code page; the wide
// originals keep every character of a path.
#include <windows.h>
// The headers below need the one above first.
#include <shellapi.h>

#include "platform/environment.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(win32::to_utf8(wide[i]));
  LocalFree(wide);
  return args;
}

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = win32::to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < value.size()) {
      value.resize(length);
      return win32::to_utf8(value);
    }
    value.resize(length);  // too small: `length` counts the terminating NUL
  }
}

}  // namespace corvane::platform
