#include "shell/window_module.h"

#include <cstdio>
#include <expected>
#include <filesystem>
#include <system_error>

#include "platform/c_arguments.h"
#include "platform/library.h"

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
  // Bound whole now: a module that does not fit the program fails here, with
  // the reason, rather than in the middle of the window.
  auto module = platform::load_library(*path);
  if (!module) return failed_to_start("the window: " + module.error().text());
  void* entry = platform::library_symbol(*module, kWindowMain);
  if (entry == nullptr) return failed_to_start("the window: " + *path + " has no entry");
  auto* window_main = reinterpret_cast<decltype(&corvane_window_main)>(entry);
  auto argv = platform::c_arguments(args);
  return window_main(static_cast<int>(args.size()), argv.data());
}

}  // namespace corvane
