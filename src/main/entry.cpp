#include "main/entry.h"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "app/headless.h"
#include "auth/session.h"
#if defined(CORVANE_WINDOW_SHELL) && defined(_WIN32)
#include "shell/win32/window_shell_win32.h"
#elif defined(CORVANE_WINDOW_SHELL)
#include "shell/hand_over.h"
#include "shell/window_module.h"
#endif

namespace corvane {
namespace {

int run_launcher(const std::vector<std::string>& args) {
#if defined(CORVANE_WINDOW_SHELL) && defined(_WIN32)
  return win32::run_window_shell(args);
#elif defined(CORVANE_WINDOW_SHELL)
  // A later start opens no window: it hands its command line to the running
  // launcher without loading the window's libraries.
  if (auto code = hand_over_to_running_launcher(args)) return *code;
  return run_window_module(args);
#else
  // No webview can be had for this build; the launcher is driven headless.
  (void)args;
  std::fprintf(stderr,
               "the launcher failed to start: no window shell in this build "
               "(use `corvane call COMMAND [JSON-ARGS]`)\n");
  return 1;
#endif
}

// Development builds always answer a call in their own process, so that tests
// and scripts stay apart from a launcher the developer has open.
int call(const std::vector<std::string>& args) {
#if defined(CORVANE_WINDOW_SHELL) && !defined(CORVANE_DEV) && !defined(_WIN32)
  if (auto code = hand_over_to_running_launcher(args)) return *code;
#endif
  return run_call(std::span(args).subspan(2));
}

}  // namespace

int run_process(const std::vector<std::string>& args) {
  // Only as the very first argument, exactly: the uninstaller's call must not
  // touch a running launcher, and no logging or window is set up for it.
  if (args.size() > 1 && args[1] == kSignOutOnUninstall) {
    if (!sign_out_on_uninstall()) {
      // The members-area exchange was given up still running: leave without
      // the exit handlers that would tear down the TLS and HTTP state under it.
      std::fflush(nullptr);
      std::_Exit(0);
    }
    return 0;
  }
  if (args.size() > 1 && args[1] == "call") {
    return call(args);
  }
  return run_launcher(args);
}

}  // namespace corvane
