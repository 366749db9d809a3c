#include "shell/win32/main_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/identity.h"
#include "common/mask.h"
#include "library/play_session.h"
#include "log/log.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::win32 {
namespace {

constexpr const wchar_t* kClassName = L"com.ashgrove.corvane.main";
constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT_PTR kSaveTimer = 1;
// Geometry changes come in bursts while the player drags; the file is written
// once they settle.
constexpr UINT kSaveDelayMs = 400;
// The strip around the page where the window can be resized: the webview
// covers the rest and takes the pointer's messages there.
constexpr int kResizeEdge = 5;
// The brand's background, shown until the page paints.
constexpr COLORREF kBackground = RGB(0x12, 0x10, 0x14);

int scaled(int logical, double scale) {
  return static_cast<int>(logical * scale + 0.5);
}

// A screen that was there when the player left the window may be gone; the
// title bar must land where it can be reached.
bool on_some_screen(int x, int y) {
  return MonitorFromPoint(POINT{x + 48, y + 16}, MONITOR_DEFAULTTONULL) != nullptr;
}

void register_class(HBRUSH background, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = background;
  window_class.lpszClassName = kClassName;
  // The program's first icon resource, in the sizes of the taskbar and of
  // the window's own small icon; both are taken from the one .ico.
  window_class.hIcon = static_cast<HICON>(
      LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  RegisterClassExW(&window_class);
}

}  // namespace

MainWindow::MainWindow(const WindowState& state) {
  background_ = CreateSolidBrush(kBackground);
  register_class(background_, procedure);
  // WS_THICKFRAME and the caption bits keep snapping, the system's animations
  // and the taskbar's menu; WM_NCCALCSIZE takes the frame away again.
  const DWORD style = WS_OVERLAPPEDWINDOW;
  window_ = CreateWindowExW(WS_EX_APPWINDOW, kClassName,
                            platform::win32::to_wide(kProductName).c_str(), style, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) {
    log::error(log::target::lib, "the window could not be made: " +
                                     platform::win32::last_error("create", "window").text());
    return;
  }
  const double factor = scale();
  const int width = scaled(state.width, factor);
  const int height = scaled(state.height, factor);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window_, &placement);
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  if (state.x && state.y && on_some_screen(*state.x, *state.y)) {
    x = *state.x;
    y = *state.y;
  }
  placement.rcNormalPosition = RECT{x, y, x + width, y + height};
  placement.showCmd = SW_HIDE;
  SetWindowPlacement(window_, &placement);
  shown_as_ = state.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (background_ != nullptr) DeleteObject(background_);
}

void MainWindow::attach(WebView& view) {
  view_ = &view;
  place_view();
}

void MainWindow::show() {
  ShowWindow(window_, shown_as_);
  SetForegroundWindow(window_);
}

void MainWindow::focus() {
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  if (view_ != nullptr) view_->focus();
}

void MainWindow::minimize() {
  ShowWindow(window_, SW_MINIMIZE);
}

void MainWindow::toggle_maximize() {
  ShowWindow(window_, IsZoomed(window_) ? SW_RESTORE : SW_MAXIMIZE);
}

void MainWindow::start_dragging() {
  ReleaseCapture();
  SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void MainWindow::close() {
  keep_state();
  record_running_sessions();
  std::fflush(nullptr);
  std::_Exit(0);
}

void MainWindow::post(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  if (!PostMessageW(window_, kRunPosted, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

void MainWindow::after(std::chrono::milliseconds delay, std::function<void()> work) {
  const UINT_PTR id = ++last_timer_ + kSaveTimer;
  timers_[id] = std::move(work);
  SetTimer(window_, id, static_cast<UINT>(delay.count()), nullptr);
}

double MainWindow::scale() const {
  const UINT dpi = window_ == nullptr ? 96 : GetDpiForWindow(window_);
  return (dpi == 0 ? 96 : dpi) / 96.0;
}

// Size and position are those of the restored window: a maximized window
// comes back maximized over the place it had before. The size is in logical
// pixels, as on every system; the position is Windows' own, in the pixels
// of the virtual screen.
WindowState MainWindow::state() const {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window_, &placement);
  const RECT& normal = placement.rcNormalPosition;
  const double factor = scale();
  WindowState state;
  state.width = std::max(static_cast<int>((normal.right - normal.left) / factor + 0.5),
                         kMinWindowWidth);
  state.height = std::max(static_cast<int>((normal.bottom - normal.top) / factor + 0.5),
                          kMinWindowHeight);
  state.x = normal.left;
  state.y = normal.top;
  state.maximized = placement.showCmd == SW_SHOWMAXIMIZED || IsZoomed(window_);
  return state;
}

void MainWindow::keep_state() {
  if (auto saved = save_window_state(state()); !saved) {
    log::warn(log::target::lib, "window state not kept: " + mask_profile(saved.error()));
  }
}

void MainWindow::save_soon() {
  SetTimer(window_, kSaveTimer, kSaveDelayMs, nullptr);
}

// The page covers the client area but for a strip at the edges where the
// window is resized; a maximized window has no edges to pull.
void MainWindow::place_view() {
  if (view_ == nullptr) return;
  RECT client{};
  GetClientRect(window_, &client);
  const int edge = IsZoomed(window_) ? 0 : scaled(kResizeEdge, scale());
  view_->place(edge, edge, std::max(0L, client.right - 2 * edge),
               std::max(0L, client.bottom - 2 * edge));
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* made = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    made->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  return self->handle_message(message, w, l);
}

LRESULT MainWindow::handle_message(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_NCCALCSIZE:
      if (w == TRUE) {
        // No frame: the client area is the whole window. Maximized, Windows
        // lets the frame hang past the screen, so that much is taken back.
        if (IsZoomed(window_)) {
          auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(l);
          const UINT dpi = GetDpiForWindow(window_);
          const int frame = GetSystemMetricsForDpi(SM_CXFRAME, dpi) +
                            GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
          InflateRect(&sizes->rgrc[0], -frame, -frame);
        }
        return 0;
      }
      break;
    case WM_NCHITTEST: {
      if (IsZoomed(window_)) return HTCLIENT;
      POINT point{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      RECT bounds{};
      GetWindowRect(window_, &bounds);
      const int edge = scaled(kResizeEdge, scale());
      const bool left = point.x < bounds.left + edge;
      const bool right = point.x >= bounds.right - edge;
      const bool top = point.y < bounds.top + edge;
      const bool bottom = point.y >= bounds.bottom - edge;
      if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
      if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
      if (left) return HTLEFT;
      if (right) return HTRIGHT;
      return HTCLIENT;
    }
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      limits->ptMinTrackSize.x = scaled(kMinWindowWidth, scale());
      limits->ptMinTrackSize.y = scaled(kMinWindowHeight, scale());
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      place_view();
      save_soon();
      return 0;
    case WM_MOVE:
      save_soon();
      return 0;
    case WM_SETFOCUS:
      if (view_ != nullptr) view_->focus();
      return 0;
    case WM_CLOSE:
      close();
    case WM_TIMER: {
      KillTimer(window_, w);
      if (w == kSaveTimer) {
        keep_state();
        return 0;
      }
      const auto found = timers_.find(w);
      if (found == timers_.end()) return 0;
      auto work = std::move(found->second);
      timers_.erase(found);
      work();
      return 0;
    }
    case kRunPosted: {
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(l));
      (*task)();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

}  // namespace corvane::win32
