/*
 * Lets the first start of the program claim a name and lets later starts pass their arguments to
 * it. Instance::claim takes the mutex before it makes the window, and both sides derive the
 * window's class from the same name, which is how a later start finds the owner.
 * hand_over_to_running sends the arguments as one block with WM_COPYDATA and waits while
 * window_procedure unpacks them. The thread that called claim has to keep handling messages, or
 * the sender's wait runs out.
 */
#include "shell/win32/single_instance.h"

#include "platform/win32/text_win32.h"

namespace corvane::win32 {
namespace {

// Arguments travel as UTF-8, each ended by a zero byte.
constexpr ULONG_PTR kArgumentsTag = 0x436f7276;  // "Corv"

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) {
    text += arg;
    text.push_back('\0');
  }
  return text;
}

// The five bytes a, 0, b, c, 0 give "a" and "bc". An empty argument survives as an empty string,
// and bytes after the last zero are dropped.
std::vector<std::string> split(const char* data, size_t size) {
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '\0') continue;
    args.emplace_back(data + start, i - start);
    start = i + 1;
  }
  return args;
}

std::wstring class_name_of(const std::wstring& name) {
  return name + L".instance";
}

}  // namespace

LRESULT CALLBACK Instance::window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_COPYDATA) {
    auto* self = reinterpret_cast<Instance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
    // The pointer is null until claim has stored it, which happens after the window is made.
    if (self == nullptr || data == nullptr || data->dwData != kArgumentsTag) return FALSE;
    // The block is valid only while this message is handled, so split copies the arguments out of
    // it.
    self->hand_over_(split(static_cast<const char*>(data->lpData), data->cbData));
    return TRUE;
  }
  return DefWindowProcW(window, message, w, l);
}

std::unique_ptr<Instance> Instance::claim(const std::wstring& name, HandOver hand_over) {
  std::unique_ptr<Instance> instance(new Instance);
  instance->mutex_ = CreateMutexW(nullptr, TRUE, (L"Local\\" + name).c_str());
  // CreateMutexW returns a handle for an existing mutex too, so only the last error tells the
  // owner from a later start.
  if (instance->mutex_ == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return nullptr;
  instance->class_name_ = class_name_of(name);
  instance->hand_over_ = std::move(hand_over);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = instance->class_name_.c_str();
  RegisterClassExW(&window_class);
  // A message-only window: never shown, found only by its class.
  instance->window_ = CreateWindowExW(0, instance->class_name_.c_str(), L"", 0, 0, 0, 0, 0,
                                      HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
  if (instance->window_ == nullptr) return nullptr;
  SetWindowLongPtrW(instance->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(instance.get()));
  return instance;
}

Instance::~Instance() {
  // The window goes first: a class cannot be unregistered while one of its windows exists.
  if (window_ != nullptr) DestroyWindow(window_);
  if (!class_name_.empty()) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
  if (mutex_ != nullptr) {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
}

bool hand_over_to_running(const std::wstring& name, const std::vector<std::string>& args) {
  HWND running = FindWindowExW(HWND_MESSAGE, nullptr, class_name_of(name).c_str(), nullptr);
  if (running == nullptr) return false;
  // The running launcher may bring its window to the front.
  DWORD process = 0;
  GetWindowThreadProcessId(running, &process);
  AllowSetForegroundWindow(process);
  const std::string text = joined(args);
  COPYDATASTRUCT data{kArgumentsTag, static_cast<DWORD>(text.size()),
                      const_cast<char*>(text.data())};
  DWORD_PTR taken = 0;
  const LRESULT sent = SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                           SMTO_ABORTIFHUNG, 10000, &taken);
  // The call gives zero on a timeout or failure, and `taken` holds what window_procedure returned.
  return sent != 0 && taken == TRUE;
}

}  // namespace corvane::win32
