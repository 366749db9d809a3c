#include "shell/gtk/remote_calls.h"

#include <memory>
#include <thread>

#include "app/headless.h"
#include "common/identity.h"
#include "platform/c_arguments.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/window_shell.h"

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

namespace corvane {

std::optional<int> call_running_launcher(const std::vector<std::string>& args) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return std::nullopt;
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kAppId), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      nullptr);
  gboolean running = FALSE;
  if (owned != nullptr) {
    g_variant_get(owned, "(b)", &running);
    g_variant_unref(owned);
  }
  if (!running) return std::nullopt;
  // A launcher: never the primary instance, so the command line goes to the
  // running one and its exit status comes back.
  GApplication* app =
      g_application_new(kAppId, static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                               G_APPLICATION_IS_LAUNCHER));
  auto argv = platform::c_arguments(args);
  const int code = g_application_run(app, static_cast<int>(args.size()), argv.data());
  g_object_unref(app);
  return code;
}

}  // namespace corvane
