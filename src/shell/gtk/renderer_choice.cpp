/*
 * Finds out on a background thread which OpenGL renderer the machine has, and sets WebKit's
 * compositing policy from the answer. The probe makes a short-lived EGL context without a surface
 * and yields either the renderer's name or the reason there is none. One future in a
 * function-local static joins the two sides: start_renderer_probe fills it, and a main loop timer
 * polls it and takes the result. Until then the policy stays at NEVER, so the main loop waits for
 * no driver.
 */
#include "shell/gtk/renderer_choice.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <chrono>
#include <expected>
#include <future>
#include <optional>
#include <string>

#include "log/log.h"
#include "shell/gl_renderer.h"

namespace corvane::gtk {
namespace {

using Renderer = std::expected<std::string, std::string>;

// How often the main loop looks for the probe's answer.
constexpr guint kPollMs = 20;

// A display that needs no window: Mesa's surfaceless platform where there is
// one, the way WebKit's web process reaches the driver; else the default.
EGLDisplay probe_display(bool& owned) {
  owned = false;
  // Asked with EGL_NO_DISPLAY, this reads the client extensions, which are known before a display
  // exists.
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY) {
      owned = true;
      return display;
    }
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// GL_RENDERER of a context without a surface on `display`.
Renderer renderer_on(EGLDisplay display) {
  // The bound API is state of the calling thread, so this does not disturb the toolkit's drawing
  // on another one.
  if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_FALSE) return std::unexpected("no OpenGL ES");
  // Any surface type: a surfaceless display has no window configurations.
  const EGLint config_wanted[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // eglChooseConfig also succeeds when nothing matches and then reports 0 configurations, so the
  // count is checked as well.
  if (eglChooseConfig(display, config_wanted, &config, 1, &configs) == EGL_FALSE || configs < 1) {
    return std::unexpected("no OpenGL ES 2 configuration");
  }
  const EGLint context_wanted[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_wanted);
  if (context == EGL_NO_CONTEXT) return std::unexpected("no context");
  // Stands as the answer when eglMakeCurrent fails, so that both outcomes reach eglDestroyContext
  // below.
  Renderer renderer = std::unexpected("the context could not be made current");
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
    // glGetString needs a current context and returns memory that belongs to GL, so the name is
    // copied before the context is released.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    renderer = name == nullptr || *name == '\0' ? Renderer(std::unexpected("no renderer named"))
                                                : Renderer(std::string(name));
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, context);
  return renderer;
}

Renderer probe_renderer() {
  bool owned = false;
  EGLDisplay display = probe_display(owned);
  if (display == EGL_NO_DISPLAY) return std::unexpected("no EGL display");
  if (eglInitialize(display, nullptr, nullptr) == EGL_FALSE) {
    return std::unexpected("EGL could not be initialised");
  }
  Renderer renderer = renderer_on(display);
  // The default display may be the one the toolkit draws with; only the
  // probe's own is closed.
  if (owned) eglTerminate(display);
  eglReleaseThread();
  return renderer;
}

// Empty until the probe starts; the probe's own thread does not touch it. A future made by
// std::async waits in its destructor, so a normal exit lets a running probe finish first.
std::optional<std::future<Renderer>>& probe() {
  static std::optional<std::future<Renderer>> running;
  return running;
}

WebKitHardwareAccelerationPolicy policy_for(const Renderer& renderer) {
  if (!renderer) {
    log::info(log::target::lib,
              "the page is painted without compositing: no OpenGL (" + renderer.error() + ")");
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }
  if (is_software_renderer(*renderer)) {
    log::info(log::target::lib,
              "the page is painted without compositing: OpenGL draws in software (" + *renderer +
                  ")");
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }
  log::info(log::target::lib, "the page is composited by " + *renderer);
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

}  // namespace

// A second call changes nothing. Without launch::async the work could be deferred, and the zero
// wait in the poll below would then never report it ready.
void start_renderer_probe() {
  if (!probe()) probe() = std::async(std::launch::async, probe_renderer);
}

void apply_acceleration_when_known(WebKitSettings* settings) {
  start_renderer_probe();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The timer holds its own reference to the settings, given up once the policy is set, so they
  // outlive the wait.
  g_timeout_add(
      kPollMs,
      [](gpointer data) -> gboolean {
        auto& answer = *probe();
        if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
          return G_SOURCE_CONTINUE;
        }
        auto* later = static_cast<WebKitSettings*>(data);
        // get() empties the future, so the source has to be removed in this same round.
        webkit_settings_set_hardware_acceleration_policy(later, policy_for(answer.get()));
        g_object_unref(later);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(settings));
}

Painting painting_of(WebKitSettings* settings) {
  return webkit_settings_get_hardware_acceleration_policy(settings) ==
                 WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
             ? Painting::Software
             : Painting::Composited;
}

}  // namespace corvane::gtk
