// GTK and WebKit are used from the main thread only; work from other threads
// is posted there.
#pragma once

#include <glib.h>

#include <functional>
#include <utility>

namespace corvane::gtk {

inline void on_main_thread(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace corvane::gtk
