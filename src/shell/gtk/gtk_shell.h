// What the core asks of the shell, answered by the window: the folder picker,
// bringing the window forward, ending the process, and events to the page
// and to the calls other processes have running here.
#pragma once

#include <functional>
#include <list>
#include <mutex>

#include "common/events.h"
#include "desktop/shell.h"
#include "shell/gtk/main_window.h"

namespace corvane::gtk {

class GtkShell final : public Shell, public EventSink {
 public:
  void attach(MainWindow& window) { window_ = &window; }

  std::expected<std::optional<std::string>, std::string> pick_folder(
      const std::string& title) override;
  void focus_main_window() override;
  void exit_soon() override;
  void emit(std::string_view name, const Json& payload) override;

  // Every event also goes to `listener` until the returned handle is dropped.
  using Listener = std::function<void(std::string_view name, const Json& payload)>;
  class Subscription {
   public:
    Subscription(GtkShell& shell, std::list<Listener>::iterator entry)
        : shell_(shell), entry_(entry) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

   private:
    GtkShell& shell_;
    std::list<Listener>::iterator entry_;
  };
  Subscription subscribe(Listener listener);

 private:
  MainWindow* window_ = nullptr;
  std::mutex listeners_lock_;
  std::list<Listener> listeners_;
};

}  // namespace corvane::gtk
