// The launcher's window on Windows: WebView2 in a Win32 window.
#pragma once

#include <string>
#include <vector>

namespace corvane::win32 {

// The name the running launcher is found under.
inline constexpr const wchar_t* kInstanceName = L"com.ashgrove.corvane";

// Opens the window, or hands the command line to the launcher that already
// runs under `instance_name`. `args` holds the program path first. Answers
// the exit code: 1, with "the launcher failed to start" and the reason, when
// the window cannot be had (WebView2's runtime missing among them).
int run_window_shell(const std::vector<std::string>& args,
                     const std::wstring& instance_name = kInstanceName);

}  // namespace corvane::win32
