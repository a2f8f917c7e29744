#pragma once
// The register combiners over eight pixels at a time (AVX2, chosen at run time): the stage
// program compiled for the draw, its texture stages read directly, every lane doing the scalar
// evaluation's IEEE operations in its order, so the pixels are bit-identical to it.
#include <cstdint>

#include "host/gpu/pixel_types.h"

// Prepares the current combiner words and texture stages (on the push-buffer thread, before a
// flush): 1 when every stage samples a 2D texture that can be read directly, or none, and no
// anisotropic footprint is needed; 0 leaves the pixels to the scalar combiners.
int rc_simd_prepare();

// 1 when the program rc_simd_prepare left runs as straight-line stage kernels, 0 when its
// inputs need the general evaluation.
int rc_simd_straight_line();

// 1 when that program is one of the commonest shapes, run by a kernel with its register places
// fixed when compiled.
int rc_simd_fixed_kernel();

// The combiner pipeline for rows first_row, first_row + stride, ... below row_end of triangle t.
void rc_simd_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end, int32_t stride,
                  RasterCounters& c);
