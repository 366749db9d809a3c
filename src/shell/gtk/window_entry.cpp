// The window module's one entry, which the program looks up by name.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "shell/gtk/window_shell.h"
#include "shell/window_module.h"

extern "C" int corvane_window_main(int argc, char** argv) {
  // Nothing is thrown back across the entry into the program that loaded it.
  try {
    return corvane::run_window_shell(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the launcher failed to start: %s\n", e.what());
    return 1;
  }
}
