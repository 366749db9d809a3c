// String values of the registry, for the look-ups of the system backend.
#pragma once

#include <windows.h>

#include <string>

#include "platform/error.h"

namespace corvane::platform::win32 {

// A REG_SZ (or REG_EXPAND_SZ, left unexpanded) value; `flags` adds a view
// such as RRF_SUBKEY_WOW6464KEY.
Result<std::string> registry_string(HKEY root, const wchar_t* key, const wchar_t* value,
                                    DWORD flags = 0);

}  // namespace corvane::platform::win32
