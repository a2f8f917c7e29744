#pragma once
// The kelvin method executor, draw assembly and vertex fetch.
#include <cstdint>

#include "host/gpu/nv2a_state.h"

// Applies one decoded push-buffer method.
void nv2a_exec_method(uint32_t subchannel, uint32_t method, uint32_t param);

// Shortcut for subchannel-0 transform constants (0B80-0BFC); returns 1 when it took the word.
int nv2a_const_fast(uint32_t method, uint32_t param);

// Physical address the title hands over -> guest address of the same bytes.
uint32_t nv2a_translate_address(uint32_t a);

// Derived surface geometry after 0200/0204/0208, and the colour surface's bytes per pixel.
void surface_clip_update();
uint32_t surface_bytes_per_pixel();

// Vertex-program storage (loads through the transform methods).
void vsh_set_constant_component(uint32_t k, uint32_t i, uint32_t value);

// Draw assembly.
int nv2a_vertex_immediate(uint32_t method, uint32_t param);
void nv2a_begin_end(uint32_t param);
void nv2a_gather(uint32_t method, uint32_t param);
void nv2a_draw();

// Bytes one element of an attribute really occupies.
uint32_t nv2a_attr_bytes(uint32_t type, uint32_t size);
// Reads attribute `a` of vertex `index`; out is (0, 0, 0, 1) before anything is read.
int fetch_attr(const VertexArray& a, uint32_t index, Float4* out);
int nv2a_fetch_texcoord0(uint32_t index, float* u, float* v);
// Stage-0 coordinates to texels: scaled by the texture size for the formats that take
// normalised coordinates, unchanged otherwise.
void nv2a_texcoord0_to_texels(float* u, float* v);
const VertexArray& nv2a_diffuse_array();

// Where a finished draw goes: the transform/rasteriser dispatcher, installed by the software
// rasteriser when it exists. Null: the draw is counted and dropped.
using Nv2aDrawDispatch = void (*)();
void nv2a_set_draw_dispatch(Nv2aDrawDispatch fn);

// Depth-clear target of the software rasteriser: a buffer of 0x140000 floats for the
// current zeta surface, or null. Installed by the rasteriser when it exists.
using Nv2aDepthBufferFn = float* (*)(int create);
void nv2a_set_depth_buffer_source(Nv2aDepthBufferFn fn);
constexpr uint32_t kDepthBufferEntries = 0x140000;
