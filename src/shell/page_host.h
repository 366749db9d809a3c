// The host of the page in a webview that reports through WebViewEvents: which
// messages are answered and how, where navigations and links go, which files
// are served, which permissions are granted (none), and when the page is
// loaded again after its process ended. Calls carry a request id and their
// answers come back with it; events are pushed with their name.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "common/events.h"
#include "shell/embedded_file.h"
#include "shell/reload_budget.h"
#include "shell/webview.h"

namespace corvane {

// What the host asks of the platform it runs on.
struct PageHostTools {
  // Runs `work` on the UI thread, later; callable from any thread.
  std::function<void(std::function<void()> work)> on_ui_thread;
  // Runs `work` on the UI thread after `delay`.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> after;
  std::function<std::expected<void, std::string>(const std::string& url)> open_url;
  // Minimize, toggleMaximize, close, startDragging: false for anything else.
  std::function<bool(std::string_view operation)> window_operation;
  // The page stopped too often: the player is asked whether to load it again.
  std::function<void()> offer_reload;
  // The webview's browser ended: a new webview is made and attached, and the
  // page loaded in it (attach, then load_page).
  std::function<void()> remake_view;
  std::function<const EmbeddedFile*(std::string_view path)> find_file;
};

class PageHost final : public WebViewEvents, public EventSink {
 public:
  PageHost(Dispatcher& dispatcher, PageHostTools tools)
      : dispatcher_(dispatcher), tools_(std::move(tools)) {}
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // The webview the page is in; until then answers and events are dropped.
  void attach(WebView& view) {
    view_ = &view;
    view_dead_ = false;
  }
  void load_page();
  // The player asked for the page again after it stopped too often.
  void reload_now();

  void message_received(std::string_view source, std::string_view text) override;
  bool navigation_starting(std::string_view uri, bool user_initiated) override;
  void new_window_requested(std::string_view uri, bool user_initiated) override;
  bool permission_requested(std::string_view origin, std::string_view kind) override;
  std::optional<PageResponse> page_file_requested(std::string_view uri) override;
  void page_loaded() override;
  void process_ended(std::string_view reason, ProcessEnd which) override;

  void emit(std::string_view name, const Json& payload) override;

 private:
  void answer(const Json& id, const Answer& answer);
  void open_if_allowed(std::string_view uri, bool new_window, bool user_initiated);
  // Loads the page again: in the same webview, or in a new one when its
  // browser is gone.
  void show_page_again();

  Dispatcher& dispatcher_;
  PageHostTools tools_;
  WebView* view_ = nullptr;
  // The attached webview's browser ended; nothing is sent to it any more.
  bool view_dead_ = false;
  ReloadBudget reloads_;
};

// The message that answers the call `id`: {"id", "ok"} or {"id", "error"}.
std::string answer_message(const Json& id, const Answer& answer);

}  // namespace corvane
