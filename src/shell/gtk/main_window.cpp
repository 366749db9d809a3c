/*
 * Builds the undecorated window around one web view, serves the page's files to it through a
 * custom URI scheme and decides which navigations it may follow. The constructor restores the
 * saved geometry and connects the signals; load_page and show then start the page and bring the
 * window up. Geometry and state events update state_, which a delayed timer writes out and close()
 * writes a last time before it ends the process. When the web process ends, a reload budget
 * chooses between a delayed reload and a native message that asks the player. Callers must be on
 * the main thread.
 */
#include "shell/gtk/main_window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "common/identity.h"
#include "common/mask.h"
#include "desktop/opener.h"
#include "library/play_session.h"
#include "log/log.h"
#include "shell/embedded_file.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/renderer_choice.h"
#include "shell/gtk/startup_trace.h"
#include "shell/gtk/web_sandbox.h"
#include "shell/page_policy.h"

namespace corvane::gtk {
namespace {

// Geometry changes come in bursts while the player drags; the file is written
// once they settle.
constexpr guint kSaveDelayMs = 400;

#ifdef CORVANE_DEV
// Development builds can serve the page from a folder (CORVANE_PAGE_DIR), so
// that a page change shows without building the executable again. Only plain
// relative paths inside the folder are read.
std::optional<std::string> page_file_from_folder(std::string_view path) {
  const char* folder = std::getenv("CORVANE_PAGE_DIR");
  // No folder set, or an empty path, gives nothing, and page_file_bytes then falls back to the
  // embedded files.
  if (folder == nullptr || *folder == '\0' || path.empty()) return std::nullopt;
  const std::filesystem::path relative(path);
  for (const auto& part : relative) {
    // Joining an absolute path to the folder would replace the folder, and a ".." part could climb
    // out of it. So "assets/app.js" is read, while "../app.js" and "/app.js" are not.
    if (part == ".." || part == "." || relative.is_absolute()) return std::nullopt;
  }
  std::ifstream in(std::filesystem::path(folder) / relative, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the bytes of files served from the folder alive for their stream.
void free_string(gpointer data) {
  delete static_cast<std::string*>(data);
}
#endif

// The bytes of the page's file at `path`, or null; the caller owns them.
GBytes* page_file_bytes(std::string_view path) {
#ifdef CORVANE_DEV
  if (auto bytes = page_file_from_folder(path)) {
    // The GBytes points into this string without copying it. The string therefore goes on the heap
    // and is handed over as the free function's argument, to be deleted with the last reference.
    auto* owned = new std::string(std::move(*bytes));
    return g_bytes_new_with_free_func(owned->data(), owned->size(), free_string, owned);
  }
#endif
  const EmbeddedFile* file = find_page_file(path);
  // Embedded bytes are neither copied nor freed, so they must last as long as the process.
  return file == nullptr ? nullptr : g_bytes_new_static(file->bytes.data(), file->bytes.size());
}

// Answers one request for a page file, either with an error or with a complete response. The view
// `path` points into the request's own string and is used for the lookup, the content type and the
// headers: "/index.html" is looked up as "index.html".
void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.starts_with('/')) path.remove_prefix(1);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The whole URI is checked before the path is looked up, so a known file name under another
  // origin of the scheme still ends in the not-found error.
  GBytes* bytes = uri != nullptr && is_page_uri(uri) ? page_file_bytes(path) : nullptr;
  if (bytes == nullptr) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not one of the page's files");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so this one can go once the size has been
  // read.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  const std::string type(content_type_of(path));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers given here are all the answer has: the type goes in them too,
  // or the script is refused for want of one.
  for (const auto& [name, value] : page_file_headers(path)) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes ownership of the headers, which is why they are not released below with the
  // response and the stream.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The page's own files are shown in the top frame alone (navigation_verdict
// decides where a link goes). The page uses no frames: a frame would share the
// page's origin and could reach the bridge, which cannot tell frames apart,
// so a frame's document is refused even when it is one of the page's files.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // FALSE leaves the decision to WebKit's default handling; TRUE, as returned below, means it
    // has been made here.
    if (webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    log::warn(log::target::lib, std::string("refused a frame of the page: ") +
                                    (uri == nullptr ? "" : mask_profile(uri)));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Responses were dealt with above, so a type other than a navigation action means that the page
  // asked for a new window.
  const auto verdict = navigation_verdict(uri == nullptr ? "" : uri,
                                          type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION,
                                          webkit_navigation_action_is_user_gesture(action));
  if (verdict == NavigationVerdict::Show) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == NavigationVerdict::OpenInBrowser) {
    if (auto opened = open_url_for_player(uri); !opened) {
      log::warn(log::target::lib, "the browser could not be opened: " + opened.error());
    }
  }
  // Reached for links handed to the browser as well as for refused ones: in both cases the view
  // stays on the page it shows, even if the browser could not be opened.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  // TRUE ends the signal here, so WebKit's own menu does not appear. The handler is connected only
  // when developer tools are off, since that menu is the way to the inspector.
  return TRUE;
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded the memory limit";
    default:
      return "was ended";
  }
}

WebKitWebView* on_automation_web_view(WebKitAutomationSession*, MainWindow* self) {
  // The session drives the launcher's existing view instead of being given a new one, which is why
  // the constructor marks that view as controlled by automation.
  return self->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, MainWindow* self) {
  // WebKitWebDriver matches the browser name of its capabilities against this.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "corvane");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), self);
}

// A screen that was there when the player left the window may be gone; the
// title bar must land where it can be reached.
bool on_some_screen(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  const int monitors = display == nullptr ? 0 : gdk_display_get_n_monitors(display);
  for (int i = 0; i < monitors; ++i) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    // Tests a point 48 pixels right of and 16 below the window's corner, not the corner itself.
    // With a work area of 1920 by 1080 at 0,0, a window at x = -40 passes (8 is inside) and one at
    // x = 1900 fails (1948 is outside). Without a display or monitors the answer is false and the
    // window is centred.
    const int reach_x = x + 48;
    const int reach_y = y + 16;
    if (reach_x >= area.x && reach_x < area.x + area.width && reach_y >= area.y &&
        reach_y < area.y + area.height) {
      return true;
    }
  }
  return false;
}

// Sandbox, scheme and automation are all set up here, before a view exists that could start a web
// process or request a page file. The caller owns the returned reference.
WebKitWebContext* make_context(const WindowOptions& options, MainWindow* self) {
  WebKitWebContext* context = webkit_web_context_new();
  sandbox_web_processes(context);
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_page_file, nullptr,
                                         nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), scheme.c_str());
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), self);
  }
  return context;
}

WebKitSettings* make_settings(const WindowOptions& options) {
  WebKitSettings* settings = webkit_settings_new();
  // The acceleration policy can still change after the view is made, so the constructor watches
  // this property on the same settings object.
  apply_acceleration_when_known(settings);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, options.developer_tools);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  return settings;
}

}  // namespace

// state_ is loaded before the body runs, because size, position and the maximized flag are all
// taken from it. The signal handlers receive `this` as a plain pointer, so the object must outlive
// the window and the view.
MainWindow::MainWindow(GtkApplication* app, WebKitUserContentManager* content,
                       const WindowOptions& options)
    : state_(load_window_state()) {
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window_, kProductName);
  gtk_window_set_icon_name(window_, kAppId);
  gtk_window_set_decorated(window_, FALSE);
  GdkGeometry hints{};
  hints.min_width = kMinWindowWidth;
  hints.min_height = kMinWindowHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(window_, state_.width, state_.height);
  // A position is used only when both coordinates were saved and the title bar would be within
  // reach; otherwise the window is centred.
  if (state_.x && state_.y && on_some_screen(*state_.x, *state_.y)) {
    gtk_window_move(window_, *state_.x, *state_.y);
  } else {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
  // Maximizing follows the size and position so that the window has a restored place to go back
  // to.
  if (state_.maximized) gtk_window_maximize(window_);

  trace_startup("window made");
  WebKitWebContext* context = make_context(options, this);
  trace_startup("web context made");
  WebKitSettings* settings = make_settings(options);
  // The context, the content manager and the automation flag can be set only while the view is
  // being constructed, hence g_object_new with properties. Connecting to the settings comes
  // afterwards, because tell_painting uses view_.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                       settings, "user-content-manager", content,
                                       "is-controlled-by-automation", options.automation, nullptr));
  // The renderer probe may switch compositing on after the page has loaded.
  g_signal_connect(settings, "notify::hardware-acceleration-policy",
                   G_CALLBACK(on_painting_changed), this);
  // The view keeps its own references to the settings and the context; these drop the ones from
  // make_settings and make_context.
  g_object_unref(settings);
  g_object_unref(context);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_gone), this);
  // window.close() in the page, or the end of an automation session.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(+[](MainWindow* self) { self->close(); }),
                           this);
  if (!options.developer_tools) {
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

void MainWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
  trace_startup("window shown");
}

void MainWindow::load_page() {
  const std::string uri = std::string(kPageOrigin) + "/index.html";
  webkit_web_view_load_uri(view_, uri.c_str());
  trace_startup("page requested");
}

void MainWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, MainWindow* self) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    trace_startup("page committed");
    // A commit comes with every load, reloads included. The handler id is never set back to 0, so
    // the draw is traced for the first load only.
    if (self->first_draw_ == 0) {
      self->first_draw_ = g_signal_connect_after(view, "draw", G_CALLBACK(on_first_draw), self);
    }
  } else if (event == WEBKIT_LOAD_FINISHED) {
    trace_startup("page loaded");
    // Every load starts a page that has heard nothing yet.
    self->tell_painting();
  }
}

void MainWindow::on_painting_changed(WebKitSettings*, GParamSpec*, MainWindow* self) {
  self->tell_painting();
}

// Sends the current painting mode to the page as an event. It runs after each finished load and on
// each policy change, so a page that loads after the change still learns of it.
void MainWindow::tell_painting() {
  const Painting painting = painting_of(webkit_web_view_get_settings(view_));
  run_script(Bridge::event_script(kPaintingEvent, Json(std::string(painting_name(painting)))));
}

gboolean MainWindow::on_first_draw(GtkWidget* view, cairo_t*, MainWindow* self) {
  trace_startup("first draw of the page");
  // One draw is enough for the trace. The id stays in first_draw_ as the mark that it has been
  // done.
  g_signal_handler_disconnect(view, self->first_draw_);
  return FALSE;
}

// Works from any state: a minimized window is restored and a hidden one shown before it is raised.
// Keyboard focus then goes to the view, so that typing reaches the page.
void MainWindow::focus() {
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void MainWindow::minimize() {
  gtk_window_iconify(window_);
}

void MainWindow::toggle_maximize() {
  // GTK is asked for the present state; state_.maximized follows later, when on_window_state hears
  // of the change.
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void MainWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The request does not come with a GDK button event, so the drag is started from the pointer's
  // current position, as if button 1 had been pressed there now.
  gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
}

// Does not return. The last geometry is taken and saved first, then the play sessions are
// recorded; _Exit runs no destructors or exit handlers and flushes no streams, so whatever must
// survive has to be written before it.
void MainWindow::close() {
  // The state is written directly below, so a pending delayed save is no longer needed.
  if (save_timer_ != 0) g_source_remove(save_timer_);
  remember_geometry();
  keep_state();
  // Games started here outlive the launcher; their time so far is kept now.
  record_running_sessions();
  std::fflush(nullptr);
  std::_Exit(0);
}

void MainWindow::run_script(const std::string& script) {
  // No callback is given, so the script's result and any error it throws are dropped.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Size and position are those of the restored window: a maximized window
// comes back maximized over the place it had before.
void MainWindow::remember_geometry() {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  // Before the window is realized there is no surface to ask, and it counts as not maximized. If a
  // 1200 by 800 window is maximized to 1920 by 1080, state_ keeps 1200 by 800.
  if (surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
    return;
  }
  gint width = 0;
  gint height = 0;
  gint x = 0;
  gint y = 0;
  gtk_window_get_size(window_, &width, &height);
  gtk_window_get_position(window_, &x, &y);
  // A size below the minimum is raised to it, so the file does not receive one the window could
  // not take.
  state_.width = std::max(width, kMinWindowWidth);
  state_.height = std::max(height, kMinWindowHeight);
  state_.x = x;
  state_.y = y;
}

void MainWindow::keep_state() {
  // A failed save is only logged: the window keeps working, and close() still goes on to end the
  // process.
  if (auto saved = save_window_state(state_); !saved) {
    log::warn(log::target::lib, "window state not kept: " + mask_profile(saved.error()));
  }
}

void MainWindow::save_soon() {
  // Each call restarts the wait. Changes at 0, 100 and 300 ms lead to a single write at 700 ms.
  if (save_timer_ != 0) g_source_remove(save_timer_);
  save_timer_ = g_timeout_add(
      kSaveDelayMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<MainWindow*>(data);
        // GLib removes the source when this callback returns, so the id is cleared first;
        // otherwise the next save_soon or close would try to remove a source that is gone.
        self->save_timer_ = 0;
        self->keep_state();
        return G_SOURCE_REMOVE;
      },
      this);
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure*, MainWindow* self) {
  self->remember_geometry();
  self->save_soon();
  // FALSE lets the event go on to GTK's own handling, which the window needs for its layout.
  return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, MainWindow* self) {
  // The event also reports other changes, such as focus or minimizing; those leave the file alone.
  // The flag is kept apart from the geometry, which is not updated while the window is maximized.
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
    self->state_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    self->save_soon();
  }
  return FALSE;
}

void MainWindow::on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     MainWindow* self) {
  // Each ending is reported to the budget with its time, and the answer says whether to reload and
  // after how long.
  const auto decision = self->reloads_.process_ended(ReloadBudget::Clock::now());
  const std::string what = std::string("the page's process ") + termination_text(reason);
  if (!decision.reload) {
    log::error(log::target::lib, what + ", " + std::to_string(decision.ends_in_window) +
                                     " times within a minute; not loading the page again until "
                                     "the player asks");
    self->offer_reload();
    return;
  }
  log::warn(log::target::lib,
            what + "; loading the page again in " + std::to_string(decision.delay.count()) + " ms");
  // At most one reload is waiting: a later ending replaces the timer, with the new delay.
  if (self->reload_timer_ != 0) g_source_remove(self->reload_timer_);
  self->reload_timer_ = g_timeout_add(
      static_cast<guint>(decision.delay.count()),
      [](gpointer data) -> gboolean {
        auto* window = static_cast<MainWindow*>(data);
        window->reload_timer_ = 0;
        webkit_web_view_reload(window->view_);
        return G_SOURCE_REMOVE;
      },
      self);
}

// A native message, since the page that would show one is gone.
void MainWindow::offer_reload() {
  // The message does not block, so the process can end again while it is open; the one on screen
  // then serves for both.
  if (reload_dialog_ != nullptr) return;
  reload_dialog_ =
      gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                             GTK_BUTTONS_NONE, "The launcher's page keeps stopping");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(reload_dialog_),
      "It stopped several times within a minute. Your games and their files are not affected.");
  gtk_window_set_title(GTK_WINDOW(reload_dialog_), "Corvane: the page stopped");
  gtk_dialog_add_button(GTK_DIALOG(reload_dialog_), "Close Corvane", GTK_RESPONSE_CLOSE);
  gtk_dialog_add_button(GTK_DIALOG(reload_dialog_), "Reload", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(reload_dialog_), GTK_RESPONSE_ACCEPT);
  g_signal_connect(reload_dialog_, "response", G_CALLBACK(on_reload_answer), this);
  gtk_widget_show_all(reload_dialog_);
}

void MainWindow::on_reload_answer(GtkDialog* dialog, gint response, MainWindow* self) {
  // Destroying the widget does not clear the member. Without the next line, offer_reload would
  // take the message as still open and never show another.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  self->reload_dialog_ = nullptr;
  // The page, and with it the title bar's close button, is gone: closing the
  // message without Reload closes the launcher.
  if (response != GTK_RESPONSE_ACCEPT) self->close();
  log::info(log::target::lib, "the player asked for the page again");
  // The budget is reset before the reload, so that endings from before the player's request do not
  // count against the new page.
  self->reloads_.reset();
  webkit_web_view_reload(self->view_);
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, MainWindow* self) {
  // Control does not come back from close(), so GTK gets no answer and its default destruction of
  // the window does not run.
  self->close();
}

}  // namespace corvane::gtk
