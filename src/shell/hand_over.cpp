#include "shell/hand_over.h"

#include <gio/gio.h>

#include "common/identity.h"
#include "platform/c_arguments.h"

namespace corvane {
namespace {

bool launcher_running(GDBusConnection* bus) {
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kAppId), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      nullptr);
  gboolean running = FALSE;
  if (owned != nullptr) {
    g_variant_get(owned, "(b)", &running);
    g_variant_unref(owned);
  }
  return running;
}

void (*inherited_platform_data)(GApplication*, GVariantBuilder*) = nullptr;

// The window's toolkit would pass on the start's startup notification, which
// lets the running launcher's window take the focus the desktop meant for
// this start; without the toolkit, the hand-over passes it on itself.
void add_startup_id(GApplication* application, GVariantBuilder* builder) {
  inherited_platform_data(application, builder);
  const char* id = g_getenv("DESKTOP_STARTUP_ID");
  if (id != nullptr && g_utf8_validate(id, -1, nullptr)) {
    g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(id));
  }
}

GType hand_over_type() {
  static const GType type = g_type_register_static_simple(
      G_TYPE_APPLICATION, "CorvaneHandOver", sizeof(GApplicationClass),
      [](gpointer type_class, gpointer) {
        auto* application_class = G_APPLICATION_CLASS(type_class);
        inherited_platform_data = application_class->add_platform_data;
        application_class->add_platform_data = add_startup_id;
      },
      sizeof(GApplication), nullptr, GTypeFlags{});
  return type;
}

}  // namespace

std::optional<int> hand_over_to_running_launcher(const std::vector<std::string>& args) {
  // The one connection to the session bus, shared with the hand-over below.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return std::nullopt;
  std::optional<int> code;
  if (launcher_running(bus)) {
    // Never the primary instance: the command line goes to the running one
    // and its exit status comes back.
    const auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                      G_APPLICATION_IS_LAUNCHER);
    auto* application = G_APPLICATION(
        g_object_new(hand_over_type(), "application-id", kAppId, "flags", flags, nullptr));
    auto argv = platform::c_arguments(args);
    code = g_application_run(application, static_cast<int>(args.size()), argv.data());
    g_object_unref(application);
  }
  g_object_unref(bus);
  return code;
}

}  // namespace corvane
