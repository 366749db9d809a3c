// The launcher on Windows: single instance first, then logging, WebView2's
// loader and runtime, the window with its remembered state, deep links, the
// set-up step and the page in WebView2.
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <span>
#include <utility>

#include "app/dispatcher.h"
#include "app/setup.h"
#include "common/identity.h"
#include "common/launcher_folders.h"
#include "deeplink/deep_link.h"
#include "desktop/opener.h"
#include "desktop/shell.h"
#include "library/play_session.h"
#include "log/log.h"
#include "platform/environment.h"
#include "platform/path.h"
#include "platform/win32/com_ptr_win32.h"
#include "platform/win32/text_win32.h"
#include "shell/bridge_script.h"
#include "shell/native_texts.h"
#include "shell/page_host.h"
#include "shell/win32/main_window.h"
#include "shell/win32/single_instance.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/webview2_view.h"
#include "shell/win32/window_shell_win32.h"

namespace corvane::win32 {
namespace {

using platform::win32::to_wide;

// A message the player sees although the page is not there to show it.
// Development builds can log it instead (CORVANE_NO_DIALOGS), for runs no
// one can click through.
void tell_player(const std::string& title, const std::string& text) {
#ifdef CORVANE_DEV
  if (platform::environment_variable("CORVANE_NO_DIALOGS").value_or("").size() > 0) {
    log::info(log::target::lib, "message for the player: " + title + ": " + text);
    return;
  }
#endif
  MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(title).c_str(), MB_OK | MB_ICONERROR);
}

int fail_to_start(const std::string& error) {
  log::error(log::target::lib, "the launcher failed to start: " + error);
  std::fprintf(stderr, "the launcher failed to start: %s\n", error.c_str());
  std::fflush(nullptr);
  return 1;
}

// The language the player reads Windows in, as a tag ("pt-BR").
std::string system_language_tag() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return "en";
  return platform::win32::to_utf8(name);
}

// The runtime, or the native message that says where to get it.
std::expected<WebView2Loader, std::string> runtime_or_message() {
  auto loader = load_webview2_loader();
  if (!loader) {
    tell_player("Corvane cannot start",
                "Corvane's files are incomplete: " + loader.error() + "\n\nPlease install Corvane again.");
    return std::unexpected(loader.error());
  }
  if (auto version = webview2_runtime_version(*loader); !version) {
    const std::string language = native_language_for(system_language_tag());
    tell_player(native_text(language, "runtimeMissing.title"),
                native_text(language, "runtimeMissing.text"));
    return std::unexpected(version.error());
  }
  return *loader;
}

class Win32Shell final : public Shell {
 public:
  void attach(MainWindow& window) { window_ = &window; }
  std::expected<std::optional<std::string>, std::string> pick_folder(
      const std::string& title) override;
  void focus_main_window() override {
    if (window_ != nullptr) window_->post([this] { window_->focus(); });
  }
  void exit_soon() override {
    record_running_sessions();
    exit_in_half_a_second();
  }

 private:
  MainWindow* window_ = nullptr;
};

std::expected<std::optional<std::string>, std::string> ask_for_folder(HWND owner,
                                                                      const std::string& title) {
  using platform::win32::ComPtr;
  ComPtr<IFileOpenDialog> dialog;
  HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFileOpenDialog, dialog.out());
  if (FAILED(result)) return std::unexpected("the folder picker is unavailable");
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(to_wide(title).c_str());
  result = dialog->Show(owner);
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
  if (FAILED(result)) return std::unexpected("the folder picker failed");
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.put()))) return std::nullopt;
  LPWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
  std::string folder = platform::win32::to_utf8(path);
  CoTaskMemFree(path);
  return folder;
}

// Asked from a worker; shown by the window's thread, owned by the window.
std::expected<std::optional<std::string>, std::string> Win32Shell::pick_folder(
    const std::string& title) {
  if (auto given = folder_given_for_picker()) return given;
  if (window_ == nullptr) return std::nullopt;
  std::promise<std::expected<std::optional<std::string>, std::string>> answer;
  auto picked = answer.get_future();
  window_->post([this, &title, &answer] { answer.set_value(ask_for_folder(window_->handle(), title)); });
  return picked.get();
}

struct Launcher;
PageHostTools tools_for(Launcher& launcher);

// Everything the launcher holds for the life of the process. Never destroyed:
// the process ends with the window, abandoning whatever runs. The host hears
// the core's events and answers through the dispatcher made after it, which
// it does not use before the page is loaded.
struct Launcher {
  Launcher() : host(dispatcher, tools_for(*this)) {}
  Win32Shell shell;
  std::unique_ptr<MainWindow> window;
  PageHost host;
  App app{{}, host, shell};
  Dispatcher dispatcher{app, 4};
  WebView2Loader loader;
  WebView2Options view_options;
  std::unique_ptr<WebView> view;
  std::unique_ptr<Instance> instance;
};

void make_view(Launcher& launcher);

// The window is there before the page can ask for anything.
PageHostTools tools_for(Launcher& launcher) {
  PageHostTools tools;
  tools.on_ui_thread = [&launcher](std::function<void()> work) {
    launcher.window->post(std::move(work));
  };
  tools.after = [&launcher](std::chrono::milliseconds delay, std::function<void()> work) {
    launcher.window->after(delay, std::move(work));
  };
  tools.open_url = [](const std::string& url) { return open_url_for_player(url); };
  tools.window_operation = [&launcher](std::string_view operation) {
    MainWindow& window = *launcher.window;
    if (operation == "minimize") {
      window.minimize();
    } else if (operation == "toggleMaximize") {
      window.toggle_maximize();
    } else if (operation == "startDragging") {
      window.start_dragging();
    } else if (operation == "close") {
      window.close();
    } else {
      return false;
    }
    return true;
  };
  // A native message, since the page that would show one is gone.
  tools.offer_reload = [&launcher] {
    const int chosen = MessageBoxW(
        launcher.window->handle(),
        L"It stopped several times within a minute. Your games and their files are not affected.",
        L"Corvane: the page stopped", MB_RETRYCANCEL | MB_ICONERROR);
    if (chosen != IDRETRY) launcher.window->close();
    launcher.host.reload_now();
  };
  tools.find_file = [](std::string_view path) { return find_page_file(path); };
  tools.remake_view = [&launcher] { make_view(launcher); };
  return tools;
}

// A later start's command line: its links are handled as if clicked here.
void take_hand_over(Launcher& launcher, const std::vector<std::string>& args) {
  const auto given = std::span(args).subspan(std::min<size_t>(1, args.size()));
  if (auto links = links_in_arguments(given); links) {
    handle_links(launcher.app.state.pending_game, launcher.host, launcher.shell, *links);
  }
  launcher.shell.focus_main_window();
}

// The webview's profile, under the local application data.
std::string webview_data_folder() {
  auto local = local_data_folder();
  return local ? platform::join_path(*local, "EBWebView") : std::string();
}

// The first webview must be had for the launcher to start; a later one,
// made after the browser of the one before ended, is one more try under the
// reload budget.
void on_webview(Launcher& launcher, std::expected<std::unique_ptr<WebView>, std::string> made) {
  const bool first = launcher.view == nullptr;
  if (!made && first) {
    tell_player("Corvane cannot start", "The launcher's page could not be shown: " + made.error());
    std::_Exit(fail_to_start(made.error()));
  }
  if (!made) {
    launcher.host.process_ended("could not be started again: " + made.error(),
                                ProcessEnd::Browser);
    return;
  }
  // The dead webview is let go only once the window and the host hold the new one.
  auto dead = std::exchange(launcher.view, std::move(*made));
  launcher.window->attach(*launcher.view);
  launcher.host.attach(*launcher.view);
  if (dead) dead->close();
  launcher.host.load_page();
}

void make_view(Launcher& launcher) {
  make_webview2(launcher.window->handle(), launcher.loader, launcher.view_options, launcher.host,
                [&launcher](auto made) { on_webview(launcher, std::move(made)); });
}

}  // namespace

int run_window_shell(const std::vector<std::string>& args, const std::wstring& instance_name) {
  auto* launcher = new Launcher;
  auto instance = Instance::claim(instance_name, [launcher](std::vector<std::string> given) {
    if (launcher->window) take_hand_over(*launcher, given);
  });
  if (!instance) {
    if (hand_over_to_running(instance_name, args)) return 0;
    return fail_to_start("another launcher runs but did not take the command line");
  }
  launcher->instance = std::move(instance);
  start_logging(/*standard_output=*/true);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return fail_to_start("COM could not be initialised on the window's thread");
  }
  auto loader = runtime_or_message();
  if (!loader) return fail_to_start(loader.error());
  SetCurrentProcessExplicitAppUserModelID(to_wide(kAppId).c_str());

  launcher->window = std::make_unique<MainWindow>(load_window_state());
  if (launcher->window->handle() == nullptr) return fail_to_start("the window could not be made");
  launcher->shell.attach(*launcher->window);
  const auto links = links_in_arguments(std::span(args).subspan(std::min<size_t>(1, args.size())));
  if (auto ready = run_setup(launcher->app, links); !ready) return fail_to_start(ready.error());

  launcher->loader = *loader;
  launcher->view_options.data_folder = webview_data_folder();
  launcher->view_options.script = bridge_script(BridgeTransport::WebMessages);
#ifdef CORVANE_DEV
  launcher->view_options.developer_tools = true;
#endif
  make_view(*launcher);
  launcher->window->show();

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Work may still run on other threads; the process ends without tearing
  // down what they use.
  record_running_sessions();
  std::fflush(nullptr);
  std::_Exit(static_cast<int>(message.wParam));
}

}  // namespace corvane::win32
