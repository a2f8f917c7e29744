#pragma once
// The seam between the pixel pipeline and the texture and register-combiner stages.
//
// Texture sampling and the software register combiners install their routines here; the
// pixel pipeline calls them only for textured or combiner pixels. Without them a textured
// pixel keeps its interpolated diffuse colour (as a failed fetch does) and a combiner pixel
// is shaded by the plain pipeline.
#include <cstdint>

// Stage-0 coordinates of one pixel, in texels (already scaled for normalised formats).
struct Stage0Sample {
    float s, t;          // at the pixel centre
    float s_x1, t_x1;    // at the next pixel to the right
    float s_y1, t_y1;    // at the pixel below
    uint8_t clamp_zero;  // screen-space filler: point samples take max(0, coordinate)
};

// Everything the combiners read for one pixel. Colours are interpolated without clamping;
// stage coordinates are perspective-correct (s, t, r, q per stage).
struct CombinerPixel {
    float diffuse[4], specular[4];
    float fog[4];  // fog colour RGB, interpolated fog factor in alpha
    float coords[4][4];
    float coords_x1[4][4], coords_y1[4][4];  // at x + 1 and y + 1, for the anisotropic footprint
    int32_t x, y;
};

struct RasterShading {
    // Stage-0 texel as ARGB; 0 when the fetch failed (the colour then stays unmodulated).
    int (*stage0_texel)(const Stage0Sample& sample, uint32_t* argb) = nullptr;
    // Combined colour (R, G, B, A floats); 0 kills the pixel (a clip-plane stage).
    int (*combine)(const CombinerPixel& pixel, float out_rgba[4]) = nullptr;
};

// Installs the routines (a null member leaves that path on its fallback). Not to be called
// while a flush runs.
void raster_set_shading(const RasterShading& shading);
const RasterShading& raster_shading();
