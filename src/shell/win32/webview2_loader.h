// WebView2's loader, WebView2Loader.dll, which the program ships beside its
// executable: loaded at run time from that folder alone, never by a search,
// and only when a window opens. mingw cannot link Microsoft's static loader.
#pragma once

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

namespace corvane::win32 {

struct WebView2Loader {
  // CreateCoreWebView2EnvironmentWithOptions and
  // GetAvailableCoreWebView2BrowserVersionString; their interface arguments are
  // given their WebView2.h types where the window calls them.
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR data_folder,
                                                     void* options, void* completed);
  using BrowserVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

  CreateEnvironment create_environment = nullptr;
  BrowserVersion browser_version = nullptr;
};

// The oldest runtime the window works with: the first whose WebView2 has the
// custom scheme registration the page is served through (SDK 1.0.1587.40).
inline constexpr const char* kMinimumRuntime = "110.0.1587.40";

// Whether a runtime's version ("120.0.2210.91", maybe followed by a channel's
// name) is `minimum` or newer, compared number by number.
bool runtime_at_least(std::string_view version, std::string_view minimum);

// The loader from the executable's own folder, or why it cannot be used.
std::expected<WebView2Loader, std::string> load_webview2_loader();

// The installed runtime's version, or why there is none to run: missing, or
// older than kMinimumRuntime.
std::expected<std::string, std::string> webview2_runtime_version(const WebView2Loader& loader);

}  // namespace corvane::win32
