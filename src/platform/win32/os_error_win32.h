// The one place where a Windows error code becomes an OsError.
#pragma once

#include <string>

#include "platform/error.h"

namespace corvane::platform::win32 {

// `code` is a GetLastError() value; the message is the system's own text.
OsError os_error(std::string op, std::string path, unsigned long code);

// os_error with GetLastError(), read before anything else can change it.
OsError last_error(std::string op, std::string path);

// "0x" and the status code in eight lower-case hexadecimal digits.
std::string status_code_text(long status);

// A call that answers a status code (HRESULT, NTSTATUS) rather than setting
// the last error: "{what} failed (0x80070002)", the code in eight hex digits.
OsError status_error(std::string what, std::string path, long status);

}  // namespace corvane::platform::win32
