/*
 * Carries requests from the core to the window: work that touches GTK is posted to the main
 * thread, and the folder picker's answer comes back through a promise. An event goes out twice, as
 * a script run in the page and as direct calls to the subscribed listeners, whose list is guarded
 * by a lock.
 */
#include "shell/gtk/gtk_shell.h"

#include <future>

#include "library/play_session.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/main_thread.h"

namespace corvane::gtk {
namespace {

using Picked = std::expected<std::optional<std::string>, std::string>;

void on_folder_picked(GtkNativeDialog* dialog, gint response, std::promise<Picked>* answer) {
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      folder = path;
      g_free(path);
    }
  }
  // A cancelled dialog, or a choice without a local path, gives an empty folder, not an error. The
  // promise lives on the waiting caller's stack, so it is not touched after this.
  answer->set_value(std::move(folder));
  g_object_unref(dialog);
}

void ask_for_folder(GtkWindow* parent, const std::string& title, std::promise<Picked>* answer) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_folder_picked), answer);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

GtkShell::Subscription::~Subscription() {
  std::lock_guard hold(shell_.listeners_lock_);
  shell_.listeners_.erase(entry_);
}

GtkShell::Subscription GtkShell::subscribe(Listener listener) {
  std::lock_guard hold(listeners_lock_);
  // List iterators stay valid while other entries come and go, so each Subscription can erase its
  // own.
  listeners_.push_front(std::move(listener));
  return Subscription(*this, listeners_.begin());
}

Picked GtkShell::pick_folder(const std::string& title) {
  if (auto given = folder_given_for_picker()) return given;
  std::promise<Picked> answer;
  auto picked = answer.get_future();
  on_main_thread([this, title, &answer] {
    ask_for_folder(window_ == nullptr ? nullptr : window_->window(), title, &answer);
  });
  // Blocks until the main loop has delivered the answer, so the caller must be on another thread.
  return picked.get();
}

void GtkShell::focus_main_window() {
  on_main_thread([this] {
    if (window_ != nullptr) window_->focus();
  });
}

void GtkShell::exit_soon() {
  record_running_sessions();
  exit_in_half_a_second();
}

void GtkShell::emit(std::string_view name, const Json& payload) {
  on_main_thread([this, script = Bridge::event_script(name, payload)] {
    if (window_ != nullptr) window_->run_script(script);
  });
  std::lock_guard hold(listeners_lock_);
  // Listeners run on the emitting thread with the lock held; one that subscribes or drops a
  // subscription here would deadlock.
  for (const auto& listener : listeners_) listener(name, payload);
}

}  // namespace corvane::gtk
