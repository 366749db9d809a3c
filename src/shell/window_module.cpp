#include "shell/window_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <expected>
#include <filesystem>
#include <system_error>

#include "platform/c_arguments.h"

namespace corvane {
namespace {

// Found from the program's own file (links resolved), never through a
// search path: nothing in LD_LIBRARY_PATH or the working folder can stand in
// for the window. The build folder and the package lay the two out alike.
std::expected<std::string, std::string> module_path() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("the program's own path: " + error.message());
  return (program.parent_path() / CORVANE_WINDOW_MODULE).lexically_normal().string();
}

int failed_to_start(const std::string& why) {
  std::fprintf(stderr, "the launcher failed to start: %s\n", why.c_str());
  return 1;
}

}  // namespace

int run_window_module(const std::vector<std::string>& args) {
  auto path = module_path();
  if (!path) return failed_to_start(path.error());
  // Every symbol now, so that a module that does not fit the program fails
  // here with its reason instead of in the middle of the window.
  void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = module == nullptr ? nullptr : dlsym(module, kWindowMain);
  if (entry == nullptr) return failed_to_start(std::string("cannot load the window: ") + dlerror());
  auto* window_main = reinterpret_cast<decltype(&corvane_window_main)>(entry);
  auto argv = platform::c_arguments(args);
  return window_main(static_cast<int>(args.size()), argv.data());
}

}  // namespace corvane
