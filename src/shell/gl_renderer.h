// Whether the system's OpenGL draws on a graphics card or on the processor.
// Without a card, WebKit's compositing runs its shaders on the processor: the
// first frame waits for them to compile and every animated layer is blended
// in software, so the page is drawn without compositing instead.
#pragma once

#include <string_view>

namespace corvane {

// True for the renderer names of Mesa's and other drivers' software
// rasterizers (GL_RENDERER, as the context reports it).
bool is_software_renderer(std::string_view renderer);

}  // namespace corvane
