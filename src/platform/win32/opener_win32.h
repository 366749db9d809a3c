// How the opener talks to Explorer and to ShellExecuteW.
#pragma once

#include <string>

namespace corvane::platform::win32 {

// Explorer reads its command line itself and splits it at commas as well as
// spaces, so the folder goes in quotes whatever it holds. A Windows path never
// contains a quote; the caller refuses one that does.
std::wstring explorer_command_line(const std::wstring& explorer, const std::wstring& folder);

// What a ShellExecuteW answer of 32 or less means. Most of these values are
// its own codes, not system error codes, so the system's words would mislead.
std::string shell_execute_error_text(long long code);

}  // namespace corvane::platform::win32
