// "window-state.json": any bytes give a state or a text, a state is never
// below the minimum size and has both coordinates or none, and a state that
// was read is written and read again unchanged.
#include "fuzz/target.h"
#include "shell/window_state.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto state = parse_window_state(fuzz::as_text(data, size));
  if (!state) return 0;
  fuzz::require(state->width >= kMinWindowWidth && state->height >= kMinWindowHeight,
                "a state is at least the minimum size");
  fuzz::require(state->x.has_value() == state->y.has_value(), "a position has both coordinates");
  auto again = parse_window_state(window_state_text(*state));
  fuzz::require(again && again->width == state->width && again->height == state->height &&
                    again->x == state->x && again->y == state->y &&
                    again->maximized == state->maximized,
                "a written state reads back the same");
  return 0;
}
