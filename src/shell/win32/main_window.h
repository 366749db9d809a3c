// The one window "main" on Windows: a top-level window without the system's
// frame (the page draws its title bar), resizable at its edges, remembered
// where the player left it, holding the page's webview.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "shell/webview.h"
#include "shell/window_state.h"

namespace corvane::win32 {

class MainWindow {
 public:
  // Made hidden, at the remembered place; show() puts it on the screen.
  explicit MainWindow(const WindowState& state);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  HWND handle() const { return window_; }
  void attach(WebView& view);

  void show();
  void focus();
  void minimize();
  void toggle_maximize();
  void start_dragging();
  // Keeps the window's state and ends the process at once: running work is
  // abandoned, and what it leaves is found at the next start.
  [[noreturn]] void close();

  // Runs `work` on the window's thread: later, or after `delay`.
  void post(std::function<void()> work);
  void after(std::chrono::milliseconds delay, std::function<void()> work);

  // Where the window is now, as it would be kept.
  WindowState state() const;
  // Writes the state to the disk now.
  void keep_state();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle_message(UINT message, WPARAM w, LPARAM l);
  void place_view();
  void save_soon();
  double scale() const;

  HWND window_ = nullptr;
  HBRUSH background_ = nullptr;
  WebView* view_ = nullptr;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR last_timer_ = 0;
  int shown_as_ = SW_SHOWNORMAL;
};

}  // namespace corvane::win32
