/*
 * Finds WebView2Loader.dll beside the executable, loads it and takes the two entry points the
 * program needs from it. load_webview2_loader has to succeed first, since webview2_runtime_version
 * calls through the pointers it returns. The version check turns both texts into lists of numbers
 * and compares those. Failures come back as text for the caller to show or log.
 */
#include "shell/win32/webview2_loader.h"

#include <objbase.h>

#include <algorithm>
#include <vector>

#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::win32 {
namespace {

constexpr const wchar_t* kLoaderName = L"WebView2Loader.dll";

// The executable's folder, with its trailing separator.
std::expected<std::wstring, std::string> own_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return std::unexpected(platform::win32::last_error("find", "the program's own path").text());
    }
    // A path that does not fit is cut and the buffer's full size is returned, so only a smaller
    // length means the whole path arrived.
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      return path.substr(0, path.find_last_of(L"\\/") + 1);
    }
    // Windows paths end below 32768 characters. The buffer doubles from 260, so the last try is
    // made with 33280.
    if (buffer.size() >= 32768) return std::unexpected("the program's own path is too long");
    buffer.resize(buffer.size() * 2);
  }
}

// The version's numbers, up to the first character that is neither a digit
// nor a dot.
std::vector<unsigned long> version_numbers(std::string_view version) {
  // "120.0.2210.91 beta" gives 120, 0, 2210 and 91. A dot with no digits before it ends the
  // reading as well, so "1..2" gives only 1.
  std::vector<unsigned long> numbers;
  unsigned long number = 0;
  bool in_number = false;
  for (const char c : version) {
    if (c >= '0' && c <= '9') {
      number = number * 10 + static_cast<unsigned long>(c - '0');
      in_number = true;
    } else if (c == '.' && in_number) {
      numbers.push_back(number);
      number = 0;
      in_number = false;
    } else {
      break;
    }
  }
  if (in_number) numbers.push_back(number);
  return numbers;
}

}  // namespace

bool runtime_at_least(std::string_view version, std::string_view minimum) {
  auto have = version_numbers(version);
  auto need = version_numbers(minimum);
  // A text that does not start with a number counts as too old, whatever the minimum is.
  if (have.empty()) return false;
  const size_t length = std::max(have.size(), need.size());
  // The shorter list is filled with zeros, because a vector that is a mere prefix of another
  // compares as less: "110" would otherwise fall below "110.0". The comparison then goes from the
  // left, so 110.0.1587.40 is below 111.
  have.resize(length, 0);
  need.resize(length, 0);
  return have >= need;
}

std::expected<WebView2Loader, std::string> load_webview2_loader() {
  auto folder = own_folder();
  if (!folder) return std::unexpected(folder.error());
  const std::wstring path = *folder + kLoaderName;
  // The loader's own imports come from the system folder only; the full path
  // keeps the current folder and PATH out of the search for the loader itself.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    return std::unexpected(
        platform::win32::last_error("load", platform::win32::to_utf8(path)).text());
  }
  WebView2Loader loader;
  // GetProcAddress returns a generic function pointer; the step through void* keeps the compiler
  // from warning about a cast between unlike function types.
  loader.create_environment = reinterpret_cast<WebView2Loader::CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  loader.browser_version = reinterpret_cast<WebView2Loader::BrowserVersion>(reinterpret_cast<void*>(
      GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (loader.create_environment == nullptr || loader.browser_version == nullptr) {
    FreeLibrary(module);
    return std::unexpected(platform::win32::to_utf8(path) + " is not WebView2's loader");
  }
  // Kept loaded for the life of the process, as the webview it makes is.
  return loader;
}

std::expected<std::string, std::string> webview2_runtime_version(const WebView2Loader& loader) {
  LPWSTR version = nullptr;
  // A null browser folder asks for the installed runtime. The text it returns is ours to free with
  // CoTaskMemFree on every path.
  const HRESULT result = loader.browser_version(nullptr, &version);
  if (FAILED(result) || version == nullptr) {
    if (version != nullptr) CoTaskMemFree(version);
    return std::unexpected("the WebView2 runtime is not installed (" +
                           platform::win32::status_code_text(result) + ")");
  }
  std::string text = platform::win32::to_utf8(version);
  CoTaskMemFree(version);
  if (!runtime_at_least(text, kMinimumRuntime)) {
    return std::unexpected("the WebView2 runtime is too old (" + text + "; " + kMinimumRuntime +
                           " or newer is needed)");
  }
  return text;
}

}  // namespace corvane::win32
