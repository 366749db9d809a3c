// What the window needs from a webview, apart from any one engine: the
// WebView2 adapter implements it on Windows, and tests stand in for it.
// Everything the page may do is decided by the host of the page (page_host.h)
// from what the webview reports; the webview only carries it out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// One of the page's files as the webview is to serve it.
struct PageResponse {
  int status = 200;
  std::string_view body;  // built into the executable: lives as long as the process
  std::vector<std::pair<std::string, std::string>> headers;
};

// Which of the webview's processes ended: the page's own, after which the
// same webview loads the page again, or the browser's, after which the
// webview is dead and only a new one can show the page.
enum class ProcessEnd { Page, Browser };

// Used on the UI thread only.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual void navigate(const std::string& uri) = 0;
  virtual void reload() = 0;
  // Hands a JSON value to the page's message listeners.
  virtual void post_json(const std::string& json) = 0;
  // The part of the window the page covers, in physical pixels.
  virtual void place(int x, int y, int width, int height) = 0;
  virtual void focus() = 0;
  virtual void close() = 0;
};

// What the webview reports, each on the UI thread, each answered at once.
class WebViewEvents {
 public:
  virtual ~WebViewEvents() = default;
  // `source` is the address of the document that sent `text`.
  virtual void message_received(std::string_view source, std::string_view text) = 0;
  // True lets the top frame go to `uri`.
  virtual bool navigation_starting(std::string_view uri, bool user_initiated) = 0;
  // Every request for a new window is refused; this only hears it.
  virtual void new_window_requested(std::string_view uri, bool user_initiated) = 0;
  // True grants the permission (camera, notifications ...) to `origin`.
  virtual bool permission_requested(std::string_view origin, std::string_view kind) = 0;
  // The answer to a request on the page's scheme; none: not found.
  virtual std::optional<PageResponse> page_file_requested(std::string_view uri) = 0;
  virtual void page_loaded() = 0;
  virtual void process_ended(std::string_view reason, ProcessEnd which) = 0;
};

}  // namespace corvane
