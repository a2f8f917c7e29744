#pragma once
// Where flipped frames go: the game window registers a sink; until then nothing is shown.
#include <cstdint>

// What the scan-out shows: a linear colour surface in guest memory.
struct ScanoutFrame {
    uint32_t address = 0;  // guest address of the surface's first byte
    uint32_t pitch = 0;    // bytes from one row to the next
    uint32_t width = 0, height = 0;  // pixels from the surface's origin to the far edge of its clip
    uint32_t color_format = 0;       // SET_SURFACE_FORMAT bits 0-3
    uint32_t bytes_per_pixel = 4;    // 4: ARGB words; 2: R5G6B5
    uint32_t line_step = 1;          // surface rows per displayed row (2 for double-height anti-aliasing)
    const uint32_t* gamma = nullptr;  // the display's colour lookup while it is on (nv2a::kRamdacGammaTable)
};

struct FrameSink {
    void (*set_scanout)(const ScanoutFrame& frame) = nullptr;
    void (*post_frame)(const ScanoutFrame& frame) = nullptr;  // copy it into the window's buffers
    void (*window_start)() = nullptr;
};
void gpu_set_frame_sink(const FrameSink& sink);
