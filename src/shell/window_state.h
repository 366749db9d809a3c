// Where the player left the window: size, position and maximized state, kept
// in "window-state.json" in the data folder across runs.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace corvane {

struct WindowState {
  // The size and position of the window when not maximized, in logical
  // pixels; no position means centred.
  int width = 1280;
  int height = 760;
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
};

inline constexpr int kMinWindowWidth = 1024;
inline constexpr int kMinWindowHeight = 640;

// The remembered state, or the first-start state when there is none or the
// file is unusable (a warning names why). Sizes below the minimum are raised
// to it.
WindowState load_window_state();

// Error text when the state could not be kept; the old file is left whole.
std::expected<void, std::string> save_window_state(const WindowState& state);

// The file's text and its reading, apart from the disk for tests.
std::string window_state_text(const WindowState& state);
std::expected<WindowState, std::string> parse_window_state(std::string_view text);

}  // namespace corvane
