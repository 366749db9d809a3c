// `corvane call ...` from another process, served by the running launcher:
// the same dispatcher and state as the page, answers and events printed by
// the calling process, and its exit status set from here.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "shell/gtk/gtk_shell.h"

namespace corvane::gtk {

// Starts serving the call; the calling process waits until the last answer.
void serve_remote_call(GApplicationCommandLine* command_line, std::vector<std::string> words,
                       Dispatcher& dispatcher, GtkShell& shell);

}  // namespace corvane::gtk
