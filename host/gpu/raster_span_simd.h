#pragma once
// The plain pipeline's pixels eight at a time (AVX2, chosen at run time): coverage, depth
// test and write, the interpolated colour modulated by a directly read stage 0, blending and
// the store into a linear 32-bit surface. Every lane performs the scalar pipeline's IEEE
// operations in the scalar order, so the pixels are bit-identical to it.
#include <cstdint>

#include "host/gpu/pixel_types.h"

// Whether this processor runs the vectorised spans (AVX2 with FMA), asked once.
bool span_simd_available();

// Lets the spans take sixteen pixels a step where the processor has AVX-512 (the default); off,
// they keep to eight (tests compare the two widths on processors that have both).
void span_simd_allow_wide(bool allowed);

// Whether the bound target's state is one the vectorised spans reproduce exactly: a linear
// 32-bit surface, every channel written, no alpha test, and blend factors and equations of the
// scalar table. The caller also needs a triangle without combiners whose stage 0, when
// textured, is read directly (pt.stage0_direct).
bool span_simd_handles(const PixelTarget& pt);

// Shades rows first_row, first_row + stride, ... below row_end of triangle t (inside its
// bounds and the clip).
void span_simd_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end, int32_t stride,
                    RasterCounters& c);
