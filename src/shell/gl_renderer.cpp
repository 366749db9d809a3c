#include "shell/gl_renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace corvane {

bool is_software_renderer(std::string_view renderer) {
  std::string lower(renderer);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Mesa's llvmpipe, softpipe and the classic swrast, and the names other
  // stacks give their processor fallback.
  constexpr std::array kSoftware{"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                 "software renderer"};
  return std::ranges::any_of(
      kSoftware, [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

}  // namespace corvane
