// The window's libraries are loaded only by a start that opens the window, as
// the dynamic loader itself tells (LD_DEBUG): never by a call or by the
// uninstaller's sign-out.
#include <gtest/gtest.h>

#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"

namespace corvane {
namespace {

TEST(WindowModule, OnlyAStartThatOpensTheWindowLoadsIt) {
  test::IsolatedHome home;
  test::ScopedEnvironment env;
  env.set("LD_DEBUG", "files");
  // Without a display the window stops at once, after its module has loaded.
  env.unset("DISPLAY");
  env.unset("WAYLAND_DISPLAY");
  const struct {
    std::vector<std::string> args;
    bool window;
  } cases[] = {
      {{"call", "get_settings"}, false},
      {{"--sign-out-on-uninstall"}, false},
      {{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "a plain start" : c.args[0]);
    const auto run = test::run_corvane(c.args);
    for (const char* library : {"corvane-window.so", "libgtk-3.so", "libwebkit2gtk-4.1.so"}) {
      EXPECT_EQ(run.err.find(library) != std::string::npos, c.window) << library;
    }
    if (c.window) {
      EXPECT_NE(run.err.find("the launcher failed to start: cannot open the display"),
                std::string::npos)
          << "the module loaded whole and ran";
    } else {
      EXPECT_EQ(run.exit_code, 0);
    }
  }
}

}  // namespace
}  // namespace corvane
