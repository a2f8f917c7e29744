#pragma once
// The pixel pipeline: coverage at pixel centres, interpolation, depth test, colour, alpha
// test, depth writes, the z-pass count, blending, the write mask and the 16- or 32-bit store
// into the guest colour surface (linear or swizzled), plus the host depth buffers.
#include <cstdint>

#include "host/gpu/pixel_types.h"

const PixelTarget& pixel_target();
// Lets raster_target_bind choose the vectorised spans where they apply (the default); off, every
// pixel takes the scalar pipeline (tests compare the two).
void raster_allow_simd(bool allowed);

// Binds the current colour surface: 1 when it may be drawn, 0 when refused. Refused are
// surfaces whose real written extent leaves guest memory or overlaps the title image or the
// main stack: a linear surface with pitch 0 or rows wider than its pitch, and a swizzled one
// whose whole swizzled size does not fit.
int raster_target_bind();

// Host depth buffer of the current zeta surface (kDepthStride x kDepthRows floats), or null.
float* depth_buffer_get(int create);
// Its stencil bytes (kDepthStride x kDepthRows), made with the depth buffer when asked; null
// without one.
uint8_t* stencil_buffer_get(int create);
// Forgets every depth buffer (tests).
void depth_buffer_pool_reset();

// The runs of row y inside the triangle's bounds that may hold covered pixels (at most two,
// as begin/end pairs); every covered pixel of the row lies in one of them.
int raster_row_spans(const TriangleSetup& t, int32_t y, int32_t spans[4]);

// Shades rows first_row, first_row + stride, ... of a set-up triangle on the bound target.
void raster_span_pixels(const TriangleSetup& t, int32_t first_row, int32_t stride, RasterCounters& c);
// Shades the rows of [row_begin, row_end) that lie inside the triangle's bounds, on target pt
// (the one bound when the triangle was set up, which the bound one may have replaced since).
void raster_span_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t row_begin, int32_t row_end,
                      RasterCounters& c);
// Asks for the colour and depth of the first of those rows ahead of shading them.
void raster_prefetch_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t row_begin, int32_t row_end);

// Clip, blend, write mask and store of one pixel on the bound target.
void pixel_write(const PixelTarget& t, int32_t x, int32_t y, uint32_t argb, RasterCounters& c);

void blend_factor(uint32_t code, const float src[4], const float dst[4], const float constant[4], float out[4]);
