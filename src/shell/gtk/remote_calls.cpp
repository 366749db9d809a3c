#include "shell/gtk/remote_calls.h"

#include <memory>
#include <thread>

#include "app/headless.h"
#include "shell/gtk/main_thread.h"

namespace corvane::gtk {
namespace {

// GApplicationCommandLine is used on the main thread only; lines are posted
// there in the order they were written.
CallOutput output_to(GApplicationCommandLine* command_line) {
  return {[command_line](const std::string& line) {
            on_main_thread([command_line, line] {
              g_application_command_line_print(command_line, "%s\n", line.c_str());
            });
          },
          [command_line](const std::string& line) {
            on_main_thread([command_line, line] {
              g_application_command_line_printerr(command_line, "%s\n", line.c_str());
            });
          }};
}

}  // namespace

void serve_remote_call(GApplicationCommandLine* command_line, std::vector<std::string> words,
                       Dispatcher& dispatcher, GtkShell& shell) {
  g_object_ref(command_line);
  std::thread([command_line, words = std::move(words), &dispatcher, &shell] {
    const CallOutput output = output_to(command_line);
    int code = 1;
    if (auto calls = parse_calls(words, output)) {
      auto events = shell.subscribe([&output](std::string_view name, const Json& payload) {
        output.problem(event_line(name, payload));
      });
      code = run_commands(dispatcher, *calls, output);
    }
    // Dropping the last reference lets the calling process end with the code.
    on_main_thread([command_line, code] {
      g_application_command_line_set_exit_status(command_line, code);
      g_object_unref(command_line);
    });
  }).detach();
}

}  // namespace corvane::gtk
