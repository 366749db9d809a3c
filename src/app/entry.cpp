#include "app/entry.h"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "app/headless.h"
#include "auth/session.h"

namespace corvane {
namespace {

int run_launcher() {
  // The window shell is not part of this build yet; the launcher can only be
  // driven headless.
  std::fprintf(stderr,
               "the launcher failed to start: no window shell in this build "
               "(use `corvane call COMMAND [JSON-ARGS]`)\n");
  return 1;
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
    return run_call(std::span(args).subspan(2));
  }
  return run_launcher();
}

}  // namespace corvane
