// One launcher per user: the first start owns a named mutex and a hidden
// message window; a later start finds that window, hands it its command line
// and ends.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::win32 {

using HandOver = std::function<void(std::vector<std::string> args)>;

class Instance {
 public:
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance();

  // `name` tells the launchers of one build apart (tests use their own).
  // Null when another launcher already runs.
  static std::unique_ptr<Instance> claim(const std::wstring& name, HandOver hand_over);

 private:
  Instance() = default;
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);

  HANDLE mutex_ = nullptr;
  HWND window_ = nullptr;
  std::wstring class_name_;
  HandOver hand_over_;
};

// Hands `args` (the program path first) to the launcher that runs under
// `name`, waiting for it to take them; false when none took them.
bool hand_over_to_running(const std::wstring& name, const std::vector<std::string>& args);

}  // namespace corvane::win32
