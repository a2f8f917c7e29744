#pragma once
// The OpenGL presenter of the game window: a context of the window's own (sharing nothing with
// the renderer's device), the display copy uploaded into one 640 x 480 texture and drawn as
// one full-target triangle into the 4:3 viewport (or the whole client when stretched), the
// overlay blended over the client, and the swap with the chosen interval.
#include <SDL.h>

#include "host/render/overlay_bitmap.h"
#include "host/render/present_surface.h"

// Whether the window presents through OpenGL: ZUZAZE_D3D_PRESENT set, not empty and not
// starting with "0"; asked each time a window opens.
bool d3d_present_enabled();

// Sets the presenter up on `window` (made with SDL_WINDOW_OPENGL); false, after its log line,
// when the window stays on the surface path.
bool d3d_present_init(SDL_Window* window);
bool d3d_present_ready();
// Presents one frame; 1 when the swap waited for the vertical blank (vsync on).
int d3d_present_frame(const uint32_t* display, const OverlayBitmap* overlay, PresentedPicture* shot);
void d3d_present_set_stretch(int on);
void d3d_present_set_vsync(int on);
int d3d_present_vsync();
void d3d_present_release();
