// The one window "main": an undecorated GTK window around the web view that
// shows the page, remembered where the player left it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/reload_budget.h"
#include "shell/window_state.h"

namespace corvane::gtk {

struct WindowOptions {
  // WebKitWebDriver drives the window (development builds only).
  bool automation = false;
  // Context menu and inspector, for development builds.
  bool developer_tools = false;
};

class MainWindow {
 public:
  MainWindow(GtkApplication* app, WebKitUserContentManager* content, const WindowOptions& options);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Asks for the page; its web process starts while the window is shown.
  void load_page();
  void show();
  void focus();
  void minimize();
  void toggle_maximize();
  void start_dragging();
  // Ends the process at once: running work is abandoned, and what it leaves
  // is found at the next start.
  [[noreturn]] void close();

  // Runs `script` in the page, if the page is there to hear it.
  void run_script(const std::string& script);

 private:
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, MainWindow* self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, MainWindow* self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, MainWindow* self);
  static void on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                  MainWindow* self);
  static void on_reload_answer(GtkDialog* dialog, gint response, MainWindow* self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, MainWindow* self);
  static gboolean on_first_draw(GtkWidget* view, cairo_t* cr, MainWindow* self);
  static void on_painting_changed(WebKitSettings* settings, GParamSpec* property, MainWindow* self);
  // Tells the page how it is painted, so that it can pick how to animate.
  void tell_painting();
  void offer_reload();
  void remember_geometry();
  void keep_state();
  void save_soon();

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WindowState state_;
  guint save_timer_ = 0;
  ReloadBudget reloads_;
  guint reload_timer_ = 0;
  GtkWidget* reload_dialog_ = nullptr;
  gulong first_draw_ = 0;
};

}  // namespace corvane::gtk
