// Shared libraries loaded while the program runs, for what most runs of it
// never use (the window, the HTTP client's libcurl). POSIX only: the Windows
// build loads nothing so.
#pragma once

#include <string>

#include "platform/error.h"

namespace corvane::platform {

// Loads `name` (a full path, or a library name the system's loader looks up
// as it does at start) with every symbol bound now, so that a library that
// does not fit fails here. It stays loaded to the end of the process.
Result<void*> load_library(const std::string& name);

// The address of `symbol` in a loaded library, or null.
void* library_symbol(void* library, const char* symbol);

}  // namespace corvane::platform
