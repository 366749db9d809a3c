// WebKit's sandbox for the page's web process: bubblewrap gives the process
// namespaces of its own, so that a fault in the code that decodes the site's
// images and the news feed does not reach the player's files.
#pragma once

#include <webkit2/webkit2.h>

namespace corvane::gtk {

// Starts finding out, on a thread of its own, whether this system can give
// the web process namespaces; the window is built meanwhile.
void start_sandbox_check();

// Turns the sandbox on for `context` when this system can give it its own
// namespaces; otherwise the page runs as before and the log says why, once.
// Must run before the context starts its first web process.
void sandbox_web_processes(WebKitWebContext* context);

}  // namespace corvane::gtk
