// How WebKit draws the page on this machine: composited on the graphics card
// when OpenGL has one, or painted by the processor without compositing when
// OpenGL is a software rasterizer or missing.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/page_painting.h"

namespace corvane::gtk {

// Starts asking OpenGL for its renderer on a thread of its own, so that the
// driver loads while GTK builds the window.
void start_renderer_probe();

// Paints the page of `settings` without compositing, which every system can
// do, so that the first frame waits for no driver; switches to compositing
// once the probe finds a graphics card. Logs the choice.
void apply_acceleration_when_known(WebKitSettings* settings);

// How the page of `settings` is painted as of now.
Painting painting_of(WebKitSettings* settings);

}  // namespace corvane::gtk
