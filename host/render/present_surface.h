#pragma once
// The window-surface presenter: the display copy scaled into the client (black bars unless
// stretched) and the overlay blended over it, written to SDL's window surface.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/render/overlay_bitmap.h"

struct SurfacePresenter {
    int last_w = -1, last_h = -1;  // the client size of the last present (bars repainted on a change)
};

// What the client showed after a present: W x H XRGB words, row 0 at the top.
struct PresentedPicture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

// Presents one frame; returns 0 (never paced by a vertical blank). `shot`, when given, receives
// the picture.
int surface_present(SurfacePresenter& p, SDL_Window* window, const uint32_t* display, const OverlayBitmap* overlay,
                    bool stretch, PresentedPicture* shot);
