// Windows hands a child one command line; the child's runtime splits it
// again (CommandLineToArgvW's rules). Quoting here is the inverse of that split.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace corvane::platform::win32 {

// One argument, quoted only when it needs to be, backslashes doubled where the
// splitter would otherwise read them as escaping a quote.
std::wstring quote_argument(const std::wstring& arg);

// The program and its arguments as one command line.
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& args);

// Starts `program` with a command line built by the caller, for children that
// split it by their own rules.
Result<Process> start_with_command_line(const std::wstring& program, std::wstring line,
                                        const std::string& workdir);

}  // namespace corvane::platform::win32
