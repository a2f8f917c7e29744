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
// The factors nv2a_texcoord0_to_texels multiplies by, for many coordinates under one state:
// false (and the factors untouched) where it leaves them unchanged.
bool nv2a_texcoord0_scale(float* su, float* sv);
const VertexArray& nv2a_diffuse_array();
// The attribute that holds stage-0 texture coordinates: 9 when it has an address and stride,
// else the first two-float array that has both, else 9.
uint32_t texcoord_attr_find();

// Where a finished draw goes: the transform/rasteriser dispatcher, installed by the software
// rasteriser when it exists. Null: the draw is counted and dropped.
using Nv2aDrawDispatch = void (*)();
void nv2a_set_draw_dispatch(Nv2aDrawDispatch fn);

// Finished draws the rasteriser still holds. While draws are held (a walk of the push buffer
// holds them), the rasteriser may keep a finished draw's triangles binned and shade them with
// later draws; nothing may observe or change what they read or write until
// nv2a_draw_flush: the executor flushes before every method but those that only feed vertices
// to the next draw or only change the state later draws are drawn with, the screen-space route
// before it draws, and the walk when it ends.
using Nv2aDrawFlush = void (*)();
void nv2a_set_draw_flush(Nv2aDrawFlush fn);
// Shades every draw still held.
void nv2a_draw_flush();
// Before a method that only changes the state draws are drawn with: the rasteriser keeps the
// held draws under the state they were issued with. Without one installed, the held draws are
// flushed.
using Nv2aDrawStateChange = void (*)();
void nv2a_set_draw_state_change(Nv2aDrawStateChange fn);
void nv2a_draw_state_change();
// Starts holding draws, or flushes and stops.
void nv2a_draw_hold(bool on);
bool nv2a_draw_holding();
// Whether a method only feeds vertices to a draw (begin/end, vertex arrays, index and inline
// data, immediate attributes), so held draws may stay held across it.
bool nv2a_method_keeps_held_draws(uint32_t subchannel, uint32_t method);
// Whether a kelvin method changes only state that later draws are set up and shaded with, so
// held draws may stay held across it under their own state: neither the surfaces, nor
// clears, reports, fences, semaphores, flips or waits, nor another subchannel's methods.
bool nv2a_method_changes_draw_state_only(uint32_t subchannel, uint32_t method);
