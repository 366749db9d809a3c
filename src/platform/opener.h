// Handing a folder or a URL to the system: the file manager or the browser.
#pragma once

#include <string>

#include "platform/error.h"

namespace corvane::platform {

// Shows the folder in the file manager (explorer.exe on Windows).
Result<void> open_folder(const std::string& path);

// Opens the URL with its default handler (browser, Steam for steam: URLs).
Result<void> open_url(const std::string& url);

}  // namespace corvane::platform
