// The page's webview on Windows: WebView2 in a child area of the window,
// reporting to the page's host and carrying out what the host decides.
#pragma once

#include <windows.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/webview.h"
#include "shell/win32/webview2_loader.h"

namespace corvane::win32 {

struct WebView2Options {
  std::string data_folder;  // the webview's profile
  std::string script;       // run in the page before its own scripts
  // Context menu, developer tools, zoom and the browser's own keys.
  bool developer_tools = false;
};

using WebViewMade = std::function<void(std::expected<std::unique_ptr<WebView>, std::string>)>;

// Starts making the webview inside `window`; `made` hears the result on the
// UI thread, from the message loop. `events` must outlive the webview.
void make_webview2(HWND window, const WebView2Loader& loader, const WebView2Options& options,
                   WebViewEvents& events, WebViewMade made);

}  // namespace corvane::win32
