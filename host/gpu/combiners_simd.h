#pragma once
// The register combiners over eight pixels at a time (AVX2, chosen at run time): the stage
// program compiled for the draw, its texture stages read directly, every lane doing the scalar
// evaluation's IEEE operations in its order, so the pixels are bit-identical to it.
#include <cstdint>

#include "host/gpu/pixel_types.h"

// The program of one combiner state for the vectorised spans.
struct RcSimdProgram;

// Prepares the current combiner words and texture stages (on the push-buffer thread, at a
// target's bind): 1 when every stage samples a 2D texture that can be read directly, or none,
// and no anisotropic footprint is needed, with the program of the words (made once per distinct
// state, valid until rc_simd_release) and the stages that sample textures read directly; 0
// leaves the pixels to the scalar combiners.
int rc_simd_prepare(const RcSimdProgram** program, Stage0Direct stages[4]);
// Lets the programs go (when no binned triangle reads one): a few are kept for the next draws.
void rc_simd_release();

// 1 when the program rc_simd_prepare answered last runs as straight-line stage kernels, 0 when its
// inputs need the general evaluation.
int rc_simd_straight_line();

// 1 when that program is one of the commonest shapes, run by a kernel with its register places
// fixed when compiled.
int rc_simd_fixed_kernel();

// The combiner pipeline for rows first_row, first_row + stride, ... below row_end of triangle t,
// with the program and stages of its target.
void rc_simd_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end, int32_t stride,
                  RasterCounters& c);
