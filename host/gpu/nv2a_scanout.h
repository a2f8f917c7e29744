#pragma once
// The surface clear, the flip hand-off to the frame sink and the scan-out decisions for titles
// that draw without flipping.
#include <cstdint>

int nv2a_clear_surface(uint32_t flags);
// The flip hand-off in two steps: the flip hook, the presentation counts and the choice of the
// frame; then, when the frame is due (at once, or at the end of the flip's pacing hold), the
// hook again (kFlipHookShow) and the frame to the window. nv2a_flip does both at once.
void nv2a_flip_begin(int hook_arg);
void nv2a_flip_show();
void nv2a_flip(int hook_arg);
void scanout_idle_check();
int scanout_flip_gate(uint64_t now);
uint32_t walk_vblank_snapshot();

// The raster self-test of the software clear (ZUZAZE_RASTER_TEST): fills a triangle in one
// colour; installed by the software rasteriser.
using RasterSelfTestFn = void (*)(const float x[3], const float y[3], uint32_t argb);
void nv2a_set_raster_self_test(RasterSelfTestFn fn);

// Forgets the frame sink and the once-only log state (nv2a_render_reset does this and more).
void nv2a_scanout_reset();
