// The one source file that sees WebView2.h. WRL is not available to mingw,
// so the few COM classes WebView2 calls back into are written here.
#include "shell/win32/webview2_view.h"

#include <objbase.h>
#include <shlwapi.h>
#include <WebView2.h>

#include <atomic>
#include <cstring>
#include <exception>

#include "log/log.h"
#include "platform/win32/com_ptr_win32.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"
#include "shell/page_policy.h"

// COM interfaces have no virtual destructor: an object is destroyed by its
// own final class, in Release, never through an interface pointer.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace corvane::win32 {
namespace {

using platform::win32::ComPtr;
using platform::win32::status_code_text;
using platform::win32::to_utf8;
using platform::win32::to_wide;

// The features stand in one comma-separated list because Chromium honours only the last
// --disable-features switch it is given. The autoplay policy lets the page start sound and video
// before the player has clicked anything.
constexpr const wchar_t* kBrowserArguments =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    L"--autoplay-policy=no-user-gesture-required";
// The brand's background, so that nothing white shows before the first frame.
constexpr COREWEBVIEW2_COLOR kBackground{255, 0x12, 0x10, 0x14};

// Reference counting shared by the classes below.
template <class Self>
class Counted {
 public:
  ULONG add() { return ++references_; }
  // The count is kept in a local because this counter is a member of the object being deleted;
  // reading references_ after the delete would touch freed memory.
  ULONG release(Self* self) {
    const ULONG left = --references_;
    if (left == 0) delete self;
    return left;
  }

 private:
  // A new object starts with one reference, which belongs to whoever called new. It must be put in
  // a ComPtr or handed to a caller that will release it, without another AddRef.
  std::atomic<ULONG> references_{1};
};

// A string the caller frees with CoTaskMemFree, as COM hands strings out.
HRESULT hand_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // The size counts the closing zero, which c_str() supplies: with Windows' two-byte wchar_t,
  // "abc" takes 8 bytes and an empty text 2.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// A text COM handed us, as UTF-8, freed.
std::string take(LPWSTR text) {
  // Null gives an empty text, so callers can start with a null pointer, ignore a getter's failure
  // and still pass the result here.
  if (text == nullptr) return {};
  std::string utf8 = to_utf8(text);
  CoTaskMemFree(text);
  return utf8;
}

// A handler of one WebView2 callback interface. No exception leaves it:
// WebView2 calls it through COM, which cannot carry one.
template <class Interface, class First, class Second>
class Handler final : public Interface {
 public:
  using Body = std::function<HRESULT(First, Second)>;
  Handler(const IID& iid, Body body) : iid_(iid), body_(std::move(body)) {}

  // Answers to IUnknown and to the one interface the handler was made for. The reference added
  // here belongs to the caller, as COM requires of every pointer QueryInterface gives out.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return counted_.add(); }
  ULONG STDMETHODCALLTYPE Release() override { return counted_.release(this); }
  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
    try {
      return body_(first, second);
    } catch (const std::exception& error) {
      log::error(log::target::lib, std::string("the webview's callback failed: ") + error.what());
    } catch (...) {
      log::error(log::target::lib, "the webview's callback failed");
    }
    // Reached only after an exception, which has been logged by then. WebView2 is told the call
    // succeeded, so a failing body shows up in the log and nowhere else.
    return S_OK;
  }

 private:
  // Held by reference, so the identifier has to outlive the handler. The callers pass the IID
  // constants of WebView2.h, which last as long as the process.
  const IID& iid_;
  Body body_;
  Counted<Handler> counted_;
};

// Interface and argument types are named by the caller, since they cannot be deduced from a
// lambda. The IID must belong to the same Interface, because the compiler does not check that the
// two match.
template <class Interface, class First, class Second>
ComPtr<Interface> handler(const IID& iid, std::function<HRESULT(First, Second)> body) {
  return ComPtr<Interface>(new Handler<Interface, First, Second>(iid, std::move(body)));
}

// The page's scheme: secure, with a host, reachable from the page's origin only.
class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2CustomSchemeRegistration)) {
      *out = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return counted_.add(); }
  ULONG STDMETHODCALLTYPE Release() override { return counted_.release(this); }
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    return hand_out(to_wide(kPageScheme), name);
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (secure == nullptr) return E_POINTER;
    *secure = TRUE;
    return S_OK;
  }
  // The registration's values are fixed by the getters; this setter and the other two below accept
  // a value and drop it.
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    // COM's form for a list of texts: the array and each text in it are separate allocations, and
    // the caller frees them all with CoTaskMemFree. The list here has one entry, the page's own
    // origin.
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR)));
    if (*origins == nullptr) return E_OUTOFMEMORY;
    *count = 1;
    return hand_out(to_wide(kPageOrigin), *origins);
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* authority) override {
    if (authority == nullptr) return E_POINTER;
    *authority = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return S_OK; }

 private:
  Counted<SchemeRegistration> counted_;
};

// The environment's options: the design's browser arguments, the oldest
// runtime that can serve the page, and the page's scheme.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // The object has two bases, each with its own IUnknown part and its own address. IUnknown is
    // always answered with the first, because COM compares those pointers to tell whether two
    // interfaces belong to one object.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // Both successful branches meet here, so the reference is counted once whichever interface was
    // asked for. The two bases share this one count.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return counted_.add(); }
  ULONG STDMETHODCALLTYPE Release() override { return counted_.release(this); }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return hand_out(kBrowserArguments, value);
  }
  // The options are fixed in this class, so its setters refuse with E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  // Empty: the system's language.
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return hand_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  // The runtime gets the same minimum that webview2_runtime_version checks, so raising
  // kMinimumRuntime changes both together.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return hand_out(to_wide(kMinimumRuntime), value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    auto** list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (list == nullptr) return E_OUTOFMEMORY;
    // The registration's first reference passes to the caller along with the array, so nothing is
    // released here.
    list[0] = new SchemeRegistration;
    *registrations = list;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  Counted<EnvironmentOptions> counted_;
};

// The default covers the page's own process ending, since the ProcessFailed handler in listen lets
// only three kinds through and the other two have their own case.
const char* failure_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return "ended (the browser process)";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return "stopped answering";
    default:
      return "ended";
  }
}

// WebView2 takes all headers as one text with a line break between them. Two headers become "A:
// 1\r\nB: 2\r\n", and no headers give an empty text.
std::wstring header_text(const PageResponse& response) {
  std::string text;
  for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
  return to_wide(text);
}

// The adapter: carries out what the host decides, on the UI thread.
class WebView2 final : public WebView {
 public:
  WebView2(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2Controller> controller,
           ComPtr<ICoreWebView2> view)
      : environment_(std::move(environment)),
        controller_(std::move(controller)),
        view_(std::move(view)) {}

  void navigate(const std::string& uri) override { view_->Navigate(to_wide(uri).c_str()); }
  void reload() override { view_->Reload(); }
  void post_json(const std::string& json) override {
    view_->PostWebMessageAsJson(to_wide(json).c_str());
  }
  void place(int x, int y, int width, int height) override {
    // Bounds are edges, not a size: place(0, 32, 800, 568) gives left 0, top 32, right 800 and
    // bottom 600, in the parent window's client area.
    controller_->put_Bounds(RECT{x, y, x + width, y + height});
  }
  void focus() override { controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }
  // Ends the webview and lets go of its browser processes. The adapter's other calls have no use
  // after this.
  void close() override { controller_->Close(); }

  // Called once, after configure and before the adapter is handed out, so that the handlers are in
  // place before the first navigation. `events` is kept by reference in every handler and must
  // outlive the webview.
  HRESULT listen(WebViewEvents& events);
  void configure(const WebView2Options& options);

 private:
  HRESULT serve(WebViewEvents& events, ICoreWebView2WebResourceRequestedEventArgs* args);

  // Needed after the start as well: serve makes each response through the environment.
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

void WebView2::configure(const WebView2Options& options) {
  ComPtr<ICoreWebView2Controller2> controller2;
  // The background colour and some settings below belong to later interfaces than the basic ones.
  // A runtime without such an interface leaves that step out and the window still opens.
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller2, controller2.out()))) {
    // The colour's first value is alpha: 255 makes the background fully opaque, and red, green and
    // blue follow.
    controller2->put_DefaultBackgroundColor(kBackground);
  }
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(settings.put()))) return;
  // One switch decides everything a browser has and an application window does not: context menus,
  // developer tools and zoom. The status bar stays off either way.
  const BOOL tools = options.developer_tools ? TRUE : FALSE;
  settings->put_AreDefaultContextMenusEnabled(tools);
  settings->put_AreDevToolsEnabled(tools);
  settings->put_IsZoomControlEnabled(tools);
  settings->put_IsStatusBarEnabled(FALSE);
  ComPtr<ICoreWebView2Settings3> settings3;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, settings3.out()))) {
    // These are the browser's own keys, such as F5 to reload or Ctrl+P to print. Editing keys such
    // as copy and paste work without them.
    settings3->put_AreBrowserAcceleratorKeysEnabled(tools);
  }
  ComPtr<ICoreWebView2Settings5> settings5;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings5, settings5.out()))) {
    settings5->put_IsPinchZoomEnabled(tools);
  }
  // The script runs in every document created from now on, before the document's own scripts, so
  // it has to be added before the first navigation. Adding it is asynchronous, and a failure
  // arrives only in the handler, where it is logged.
  view_->AddScriptToExecuteOnDocumentCreated(
      to_wide(options.script).c_str(),
      handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
          [](HRESULT result, LPCWSTR) {
            if (FAILED(result)) {
              log::error(log::target::lib, "the page's bridge was not installed (" +
                                               status_code_text(result) + ")");
            }
            return S_OK;
          })
          .get());
}

// Answers one request for a file of the page. No deferral is taken, so the response has to be set
// before this returns; page_file_requested therefore answers at once instead of later.
HRESULT WebView2::serve(WebViewEvents& events, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put()))) return S_OK;
  LPWSTR uri = nullptr;
  request->get_Uri(&uri);
  const auto answer = events.page_file_requested(take(uri));
  // No answer from the host becomes a 404 with no headers and an empty body, so the page sees an
  // ordinary missing file.
  const PageResponse response = answer.value_or(PageResponse{404, {}, {}});
  // SHCreateMemStream copies the bytes, so the stream stays valid when `response` goes out of
  // scope while WebView2 is still reading.
  ComPtr<IStream> body(SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                         static_cast<UINT>(response.body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> made;
  const HRESULT result = environment_->CreateWebResourceResponse(
      body.get(), response.status, response.status == 200 ? L"OK" : L"Not Found",
      header_text(response).c_str(), made.put());
  if (SUCCEEDED(result)) args->put_Response(made.get());
  return S_OK;
}

HRESULT WebView2::listen(WebViewEvents& events) {
  // All registrations write to this one local token. The handlers are meant to stay for the
  // webview's whole life, and nothing keeps a token to remove one.
  EventRegistrationToken token{};
  // WebResourceRequested is raised only for addresses that match a filter, so this pattern limits
  // serve to the page's own origin. A failure here or in the next step is returned, because
  // without its files there is no page to show.
  HRESULT result = view_->AddWebResourceRequestedFilter(
      to_wide(std::string(kPageOrigin) + "/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return result;
  result = view_->add_WebResourceRequested(
      handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2WebResourceRequestedEventArgs*>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [this, &events](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return serve(events, args);
          })
          .get(),
      &token);
  if (FAILED(result)) return result;
  view_->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
              ICoreWebView2WebMessageReceivedEventArgs*>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [&events](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR source = nullptr;
            LPWSTR text = nullptr;
            // The sender's address goes along with the text, so the host can decide whether to
            // listen to that document.
            args->get_Source(&source);
            const std::string from = take(source);
            // A message that is not a string is not one of the page's.
            if (SUCCEEDED(args->TryGetWebMessageAsString(&text))) {
              events.message_received(from, take(text));
            }
            return S_OK;
          })
          .get(),
      &token);
  view_->add_NavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
              ICoreWebView2NavigationStartingEventArgs*>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [&events](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR uri = nullptr;
            BOOL user = FALSE;
            args->get_Uri(&uri);
            args->get_IsUserInitiated(&user);
            // The decision is needed before the handler returns: a navigation that is not
            // cancelled by then goes ahead.
            if (!events.navigation_starting(take(uri), user != FALSE)) args->put_Cancel(TRUE);
            return S_OK;
          })
          .get(),
      &token);
  view_->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2NewWindowRequestedEventArgs*>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [&events](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            LPWSTR uri = nullptr;
            BOOL user = FALSE;
            args->get_Uri(&uri);
            args->get_IsUserInitiated(&user);
            // Handled without a new webview: no window opens.
            args->put_Handled(TRUE);
            // The host learns the address and whether the player asked for it, and can open it
            // some other way.
            events.new_window_requested(take(uri), user != FALSE);
            return S_OK;
          })
          .get(),
      &token);
  view_->add_PermissionRequested(
      handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2PermissionRequestedEventArgs*>(
          IID_ICoreWebView2PermissionRequestedEventHandler,
          [&events](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            LPWSTR uri = nullptr;
            // The kind starts as unknown, so a failed getter still gives the host something
            // definite to judge.
            COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
            args->get_Uri(&uri);
            args->get_PermissionKind(&kind);
            const bool granted =
                events.permission_requested(take(uri), "permission " + std::to_string(kind));
            // The state is set to allow or deny and never left at the default, which would let the
            // runtime ask the player with a prompt of its own.
            args->put_State(granted ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                    : COREWEBVIEW2_PERMISSION_STATE_DENY);
            return S_OK;
          })
          .get(),
      &token);
  view_->add_NavigationCompleted(
      handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
              ICoreWebView2NavigationCompletedEventArgs*>(
          IID_ICoreWebView2NavigationCompletedEventHandler,
          [&events](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            BOOL success = FALSE;
            args->get_IsSuccess(&success);
            // Only a successful navigation counts as loaded; one that failed or was cancelled
            // completes too, but is not reported.
            if (success) events.page_loaded();
            return S_OK;
          })
          .get(),
      &token);
  view_->add_ProcessFailed(
      handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
              ICoreWebView2ProcessFailedEventArgs*>(
          IID_ICoreWebView2ProcessFailedEventHandler,
          [&events](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            // Starting from the page's own process means that a failed getter is reported as the
            // page ending, not passed over.
            COREWEBVIEW2_PROCESS_FAILED_KIND kind =
                COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
            args->get_ProcessFailedKind(&kind);
            // Only the page's own process ending is the page's concern: a
            // frame or utility process is restarted by the runtime.
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE ||
                kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
              // The host has to tell the two ends apart: after the page's process ends the webview
              // can load again, but when the browser process is gone the webview is gone with it
              // and a new one must be made. A page that stopped answering is reported as Page,
              // with "stopped answering" as its text.
              events.process_ended(failure_text(kind),
                                   kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                                       ? ProcessEnd::Browser
                                       : ProcessEnd::Page);
            }
            return S_OK;
          })
          .get(),
      &token);
  return S_OK;
}

std::string failed(const char* what, HRESULT result) {
  return std::string(what) + " (" + status_code_text(result) + ")";
}

}  // namespace

// Works in two asynchronous steps, first the environment and then the controller, and reports the
// adapter or an error text through `made`. WebView2 calls back on this thread through its message
// loop, so the caller must keep handling messages. A refusal of the first step calls `made` before
// this function returns.
void make_webview2(HWND window, const WebView2Loader& loader, const WebView2Options& options,
                   WebViewEvents& events, WebViewMade made) {
  // The callbacks run after this function has returned, so the options and `made` are copied into
  // them. `events` is a reference, and the window is only a handle; both have to last until the
  // webview is made and beyond.
  auto on_environment = [window, options, &events, made](HRESULT result,
                                                         ICoreWebView2Environment* made_env) {
    if (FAILED(result) || made_env == nullptr) {
      made(std::unexpected(failed("the WebView2 environment could not be made", result)));
      return S_OK;
    }
    // share() is for pointers that arrive as callback arguments, whose reference stays with
    // WebView2; objects made here go straight into a ComPtr with the reference they start with.
    auto environment = ComPtr<ICoreWebView2Environment>::share(made_env);
    auto on_controller = [env = made_env, options, &events, made](
                             HRESULT made_result, ICoreWebView2Controller* made_controller) {
      if (FAILED(made_result) || made_controller == nullptr) {
        made(std::unexpected(failed("the webview could not be made", made_result)));
        return S_OK;
      }
      auto controller = ComPtr<ICoreWebView2Controller>::share(made_controller);
      ComPtr<ICoreWebView2> view;
      if (HRESULT got = controller->get_CoreWebView2(view.put()); FAILED(got)) {
        made(std::unexpected(failed("the webview could not be reached", got)));
        return S_OK;
      }
      auto adapter = std::make_unique<WebView2>(ComPtr<ICoreWebView2Environment>::share(env),
                                                std::move(controller), std::move(view));
      // The order matters: the settings and the script come first, then the handlers, and only
      // then does `made` receive the adapter, so the host cannot navigate a half-prepared webview.
      adapter->configure(options);
      if (HRESULT heard = adapter->listen(events); FAILED(heard)) {
        // Returning here drops the adapter, so the host gets either a webview that can serve the
        // page or an error, never both.
        made(std::unexpected(failed("the page's files could not be served", heard)));
        return S_OK;
      }
      made(std::move(adapter));
      return S_OK;
    };
    const HRESULT asked = environment->CreateCoreWebView2Controller(
        window, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                        ICoreWebView2Controller*>(
                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, on_controller)
                    .get());
    // This covers a request refused at once; a failure during the making itself reaches
    // on_controller instead.
    if (FAILED(asked)) made(std::unexpected(failed("the webview could not be made", asked)));
    return S_OK;
  };
  ComPtr<EnvironmentOptions> environment_options(new EnvironmentOptions);
  auto completed = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                           ICoreWebView2Environment*>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, on_environment);
  // A null browser folder selects the installed runtime. The loader declares its interface
  // arguments as void*, so the cast to the exact interface has to happen here: a void* carries no
  // type from which the right base could be found later.
  const HRESULT asked = loader.create_environment(
      nullptr, to_wide(options.data_folder).c_str(),
      static_cast<ICoreWebView2EnvironmentOptions*>(environment_options.get()), completed.get());
  if (FAILED(asked)) made(std::unexpected(failed("WebView2 could not be started", asked)));
}

}  // namespace corvane::win32
