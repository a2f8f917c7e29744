#pragma once
// The kelvin method executor: applies each decoded push-buffer method to the method state and
// hands draws, clears and flips to the stages below it.
#include <cstdint>

#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_state.h"
#include "host/gpu/nv2a_surface.h"

// Applies one decoded push-buffer method.
void nv2a_exec_method(uint32_t subchannel, uint32_t method, uint32_t param);

// Shortcut for subchannel-0 transform constants (0B80-0BFC); returns 1 when it took the word.
int nv2a_const_fast(uint32_t method, uint32_t param);

// Vertex-program storage (loads through the transform methods).
void vsh_set_constant_component(uint32_t k, uint32_t i, uint32_t value);

// Depth-clear target of the software rasteriser: a buffer of kDepthBufferEntries floats for
// the current zeta surface, or null. Installed by the rasteriser when it exists.
using Nv2aDepthBufferFn = float* (*)(int create);
void nv2a_set_depth_buffer_source(Nv2aDepthBufferFn fn);
// The same for the stencil bytes of the current zeta surface (kDepthBufferEntries of them).
using Nv2aStencilBufferFn = uint8_t* (*)(int create);
void nv2a_set_stencil_buffer_source(Nv2aStencilBufferFn fn);

// A clear of the software rasteriser's depth and stencil buffers (either may be null) within
// the columns [x0, x1) and rows [y0, y1).
struct Nv2aZetaClear {
    float* depth;
    float depth_value;
    uint8_t* stencil;
    uint8_t stencil_value;
    uint32_t x0, x1, y0, y1;
};
// Clears the rows of [row_begin, row_end) that lie within the clear.
void nv2a_zeta_clear_rows(const Nv2aZetaClear& z, uint32_t row_begin, uint32_t row_end);
// Where the clear method hands its clear (the rasteriser, which shares it among its threads);
// null: the method clears the rows itself.
using Nv2aZetaClearFn = void (*)(const Nv2aZetaClear& z);
void nv2a_set_zeta_clear(Nv2aZetaClearFn fn);
