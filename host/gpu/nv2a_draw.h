#pragma once
// Draw assembly between SET_BEGIN_END pairs (index lists, inline and immediate vertices) and
// the vertex attribute fetch every later stage uses.
#include <cstdint>

#include "host/gpu/nv2a_state.h"

int nv2a_vertex_immediate(uint32_t method, uint32_t param);
void nv2a_begin_end(uint32_t param);
void nv2a_gather(uint32_t method, uint32_t param);
void nv2a_draw();
// With ZUZAZE_PB_EXEC_VERBOSE: the first six draws' vertex arrays, indices and positions.
void nv2a_verbose_draw();

// Bytes one element of an attribute really occupies.
uint32_t nv2a_attr_bytes(uint32_t type, uint32_t size);
// Reads attribute `a` of vertex `index`; out is (0, 0, 0, 1) before anything is read.
int fetch_attr(const VertexArray& a, uint32_t index, Float4* out);
int nv2a_fetch_texcoord0(uint32_t index, float* u, float* v);
// Stage-0 coordinates to texels: scaled by the texture size for the formats that take
// normalised coordinates, unchanged otherwise.
void nv2a_texcoord0_to_texels(float* u, float* v);
const VertexArray& nv2a_diffuse_array();
// The attribute that holds stage-0 texture coordinates: 9 when it has an address and stride,
// else the first two-float array that has both, else 9.
uint32_t texcoord_attr_find();

// Where a finished draw goes: the transform/rasteriser dispatcher, installed by the software
// rasteriser when it exists. Null: the draw is counted and dropped.
using Nv2aDrawDispatch = void (*)();
void nv2a_set_draw_dispatch(Nv2aDrawDispatch fn);
