// How the window paints its page, as the page hears it: the event "painting"
// with "composited" where a graphics card composites the page, or "software"
// where the processor paints it. A window says it after each load of the page
// and whenever it changes; until the page hears "composited" it steps its
// animated background, which costs a software painter least.
#pragma once

#include <string_view>

namespace corvane {

enum class Painting { Software, Composited };

inline constexpr std::string_view kPaintingEvent = "painting";

constexpr std::string_view painting_name(Painting painting) {
  return painting == Painting::Composited ? "composited" : "software";
}

}  // namespace corvane
