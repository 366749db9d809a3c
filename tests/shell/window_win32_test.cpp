#include <gtest/gtest.h>

#include <future>

#include "platform/win32/text_win32.h"
#include "shell/win32/main_window.h"
#include "shell/win32/single_instance.h"
#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"

namespace corvane::win32 {
namespace {

// Runs the window thread's messages until `done` is ready.
template <class T>
T pump_until(std::future<T>& done) {
  while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    MSG message{};
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
  }
  return done.get();
}

TEST(SingleInstance, ASecondStartHandsOverItsLinkAndEnds) {
  const std::wstring name = L"corvane-test-" + std::to_wstring(GetCurrentProcessId());
  std::vector<std::string> heard;
  auto first = Instance::claim(name, [&](std::vector<std::string> args) { heard = args; });
  ASSERT_TRUE(first);
  EXPECT_FALSE(Instance::claim(name, [](std::vector<std::string>) {}));
  const std::vector<std::string> second = {"corvane.exe", "ashgrove://game/ember"};
  auto handed = std::async(std::launch::async, [&] { return hand_over_to_running(name, second); });
  EXPECT_TRUE(pump_until(handed));
  EXPECT_EQ(heard, second);
  first.reset();
  EXPECT_FALSE(hand_over_to_running(name, second));
}

TEST(MainWindowWin32, KeepsItsPlaceAndSizeInTheSharedFormat) {
  test::IsolatedHome home;
  WindowState left;
  // A fresh Wine prefix believes in a 1024-pixel-wide screen whatever the
  // display, and no window grows past it.
  left.width = kMinWindowWidth;
  left.height = 700;
  left.x = 40;
  left.y = 60;
  {
    MainWindow window(left);
    // Wine makes top-level windows only on a display (scripts/test-windows
    // gives it a virtual one).
    if (window.handle() == nullptr) GTEST_SKIP() << "no display to make a window on";
    window.keep_state();
  }
  const WindowState kept = load_window_state();
  EXPECT_EQ(std::tie(kept.width, kept.height, kept.x, kept.y, kept.maximized),
            std::tie(left.width, left.height, left.x, left.y, left.maximized));
  // Too small a size comes back at the minimum; maximized keeps the place under it.
  WindowState small = left;
  small.width = 300;
  small.maximized = true;
  MainWindow window(small);
  window.show();
  const WindowState now = window.state();
  EXPECT_EQ(now.width, kMinWindowWidth);
  EXPECT_EQ(now.x, left.x);
  EXPECT_TRUE(now.maximized);
}

// The window class and the taskbar take the program's icon resource 1.
TEST(WindowShellWin32, TheProgramCarriesItsIconInTheTaskbarsSizes) {
  HMODULE program = LoadLibraryExW(platform::win32::to_wide(CORVANE_EXE).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  for (int side : {16, 32, 48, 256}) {
    HICON icon = static_cast<HICON>(
        LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
    EXPECT_NE(icon, nullptr) << side;
    if (icon != nullptr) DestroyIcon(icon);
  }
  FreeLibrary(program);
}

// With the real loader beside the program and no runtime (as under Wine),
// the launcher ends with the designed message.
TEST(WindowShellWin32, WithoutTheRuntimeTheLauncherFailsToStart) {
  test::IsolatedHome home;
  test::ScopedEnvironment env;
  env.set("CORVANE_NO_DIALOGS", "1");
  const auto run = test::run_corvane({});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("the launcher failed to start: the WebView2 runtime is not installed"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace corvane::win32
