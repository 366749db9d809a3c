// The application: single instance first, then logging, the window with its
// remembered state, deep links, the set-up step and the page.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "app/dispatcher.h"
#include "app/setup.h"
#include "common/identity.h"
#include "deeplink/deep_link.h"
#include "library/play_session.h"
#include "log/log.h"
#include "platform/c_arguments.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/remote_calls.h"
#include "shell/gtk/renderer_choice.h"
#include "shell/gtk/startup_trace.h"
#include "shell/gtk/web_sandbox.h"
#include "shell/gtk/window_shell.h"

namespace corvane::gtk {
namespace {

constexpr std::string_view kAutomation = "--automation";

// When GTK had the display, for the start-up trace, which can only be written
// once logging has started.
std::int64_t gtk_ready_ms = 0;

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int count = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &count);
  std::vector<std::string> args(argv, argv + count);
  g_strfreev(argv);
  return args;
}

// Everything the launcher holds for the life of the process. Never destroyed:
// the process ends with the window, abandoning whatever runs.
struct Launcher {
  GtkShell shell;
  App app{{}, shell, shell};
  Dispatcher dispatcher{app, 4};
  Bridge bridge{dispatcher};
  std::unique_ptr<MainWindow> window;
};

WindowOptions window_options(std::span<const std::string> args) {
  WindowOptions options;
#ifdef CORVANE_DEV
  options.developer_tools = true;
  for (const auto& arg : args.subspan(1)) options.automation |= arg == kAutomation;
#else
  (void)args;
#endif
  return options;
}

int fail_to_start(GApplication* application, GApplicationCommandLine* command_line,
                  const std::string& error) {
  g_application_command_line_printerr(command_line, "the launcher failed to start: %s\n",
                                      error.c_str());
  g_application_quit(application);
  return 1;
}

int start_first(GApplication* application, GApplicationCommandLine* command_line,
                const std::vector<std::string>& args) {
  start_logging(/*standard_output=*/true);
  trace_startup("GTK ready", gtk_ready_ms);
  auto* launcher = new Launcher;
  launcher->window = std::make_unique<MainWindow>(GTK_APPLICATION(application),
                                                  launcher->bridge.content(), window_options(args));
  launcher->shell.attach(*launcher->window);
  launcher->bridge.attach(*launcher->window);
  g_object_set_data(G_OBJECT(application), "corvane-launcher", launcher);

  const auto links = links_in_arguments(std::span(args).subspan(1));
  if (auto ready = run_setup(launcher->app, links); !ready) {
    return fail_to_start(application, command_line, ready.error());
  }
  trace_startup("set-up done");
  // No command is served before this returns to the main loop, so the page
  // may start loading before the window is on the screen.
  launcher->window->load_page();
  launcher->window->show();
  return 0;
}

// A later start of the program: its links are handled as if clicked here,
// and its `corvane call` is served here.
void take_hand_over(Launcher& launcher, GApplicationCommandLine* command_line,
                    const std::vector<std::string>& args) {
  if (args.size() > 1 && args[1] == "call") {
    serve_remote_call(command_line, {args.begin() + 2, args.end()}, launcher.dispatcher,
                      launcher.shell);
    return;
  }
  if (auto links = links_in_arguments(std::span(args).subspan(1)); links) {
    App& app = launcher.app;
    handle_links(app.state.pending_game, app.events, app.shell, *links);
  }
  launcher.shell.focus_main_window();
}

int on_command_line(GApplication* application, GApplicationCommandLine* command_line, gpointer) {
  const auto args = arguments_of(command_line);
  auto* launcher =
      static_cast<Launcher*>(g_object_get_data(G_OBJECT(application), "corvane-launcher"));
  if (launcher == nullptr) return start_first(application, command_line, args);
  take_hand_over(*launcher, command_line, args);
  return 0;
}

}  // namespace
}  // namespace corvane::gtk

namespace corvane {

int run_window_shell(const std::vector<std::string>& args) {
  // Registering as the first launcher starts GTK, which would end the process
  // on its own terms without a display; the display is checked first.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "the launcher failed to start: cannot open the display\n");
    return 1;
  }
  gtk::gtk_ready_ms = gtk::ms_since_process_start();
  GtkApplication* application = gtk_application_new(kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(application, "command-line", G_CALLBACK(gtk::on_command_line), nullptr);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
    std::fprintf(stderr, "the launcher failed to start: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  // The first launcher shows the window; the driver loads and the sandbox is
  // tried meanwhile.
  if (!g_application_get_is_remote(G_APPLICATION(application))) {
    gtk::start_renderer_probe();
    gtk::start_sandbox_check();
  }
  auto argv = platform::c_arguments(args);
  const int code =
      g_application_run(G_APPLICATION(application), static_cast<int>(args.size()), argv.data());
  // Work may still run on other threads; the process ends without tearing
  // down what they use. Games it started run on, counted up to here.
  record_running_sessions();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace corvane
