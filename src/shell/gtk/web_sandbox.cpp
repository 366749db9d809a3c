#include "shell/gtk/web_sandbox.h"

#include <glib.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "common/mask.h"
#include "log/log.h"

namespace corvane::gtk {
namespace {

// The namespaces WebKit asks bubblewrap for; a system that switched user
// namespaces off refuses them here the same way it would refuse WebKit,
// whose web process would then never start and leave the window empty.
constexpr const char* kProbe[] = {"bwrap",
                                  "--unshare-user-try",
                                  "--unshare-pid",
                                  "--unshare-ipc",
                                  "--unshare-uts",
                                  "--unshare-net",
                                  "--ro-bind",
                                  "/",
                                  "/",
                                  "--proc",
                                  "/proc",
                                  "--dev",
                                  "/dev",
                                  "/bin/true",
                                  nullptr};

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Why the sandbox cannot work here, or nothing when it can.
std::optional<std::string> sandbox_problem() {
  for (const char* program : {"bwrap", "xdg-dbus-proxy"}) {
    gchar* found = g_find_program_in_path(program);
    if (found == nullptr) return std::string(program) + " is not installed";
    g_free(found);
  }
  gchar* error_output = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(kProbe), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, &error_output, &status, &error);
  std::optional<std::string> problem;
  if (!ran) {
    problem = std::string("bwrap could not be started: ") + error->message;
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    problem = "bwrap cannot make namespaces here: " +
              trimmed(error_output == nullptr ? std::string() : std::string(error_output));
  }
  g_free(error_output);
  return problem;
}

std::optional<std::future<std::optional<std::string>>>& check() {
  static std::optional<std::future<std::optional<std::string>>> running;
  return running;
}

}  // namespace

void start_sandbox_check() {
  if (!check()) check() = std::async(std::launch::async, sandbox_problem);
}

void sandbox_web_processes(WebKitWebContext* context) {
  // WebKit's own switch for the same purpose, honoured so that a developer
  // who set it is told what it does.
  if (const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
      off != nullptr && *off != '\0') {
    log::warn(log::target::lib,
              "the page runs without WebKit's sandbox: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS "
              "is set");
    return;
  }
  start_sandbox_check();
  if (auto problem = check()->get()) {
    log::warn(log::target::lib,
              "the page runs without WebKit's sandbox: " + mask_profile(*problem));
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // Mesa keeps compiled shaders where this names; inside the sandbox the page
  // would otherwise compile them again at every start.
  if (const char* shaders = std::getenv("MESA_SHADER_CACHE_DIR");
      shaders != nullptr && *shaders == '/') {
    webkit_web_context_add_path_to_sandbox(context, shaders, FALSE);
  }
}

}  // namespace corvane::gtk
