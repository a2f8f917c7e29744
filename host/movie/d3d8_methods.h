#pragma once
// The device's methods that live outside the table's own file (presentation, release, render
// targets, draws), and the draw helpers.
#include <cstdint>
#include <memory>

#include "host/movie/d3d8_types.h"

namespace movie {

uint32_t d3d8_device_release(D3D8Device*);
HRESULT d3d8_present(D3D8Device*, const void*, const void*, void*, const void*);
HRESULT d3d8_present_quiet(D3D8Device*);

HRESULT d3d8_get_back_buffer(D3D8Device*, uint32_t index, uint32_t type, D3D8Surface** out);
HRESULT d3d8_create_render_target(D3D8Device*, uint32_t width, uint32_t height, uint32_t format,
                                  uint32_t multisample_type, uint32_t lockable, D3D8Surface** out);
HRESULT d3d8_create_depth_stencil_surface(D3D8Device*, uint32_t width, uint32_t height, uint32_t format,
                                          uint32_t multisample_type, D3D8Surface** out);
HRESULT d3d8_set_render_target(D3D8Device*, D3D8Surface* target, D3D8Surface* depth);
HRESULT d3d8_get_render_target(D3D8Device*, D3D8Surface** out);
HRESULT d3d8_get_depth_stencil_surface(D3D8Device*, D3D8Surface** out);
HRESULT d3d8_clear(D3D8Device*, uint32_t count, const D3D8Rect* rects, uint32_t flags, uint32_t colour, float z,
                   uint32_t stencil);

HRESULT d3d8_draw_primitive(D3D8Device*, uint32_t type, uint32_t start, uint32_t count);
HRESULT d3d8_draw_indexed_primitive(D3D8Device*, uint32_t type, uint32_t min_index, uint32_t vertices,
                                    uint32_t start_index, uint32_t count);
HRESULT d3d8_draw_primitive_up(D3D8Device*, uint32_t type, uint32_t count, const void* data, uint32_t stride);
HRESULT d3d8_draw_indexed_primitive_up(D3D8Device*, uint32_t type, uint32_t min_index, uint32_t vertices,
                                       uint32_t count, const void* indices, uint32_t index_format, const void* data,
                                       uint32_t stride);

// Topology (Direct3D 11 numbering, 0 for a refused type) and element count of `count`
// primitives of a Direct3D 8 primitive type.
struct D3D8Topology {
    uint32_t topology, elements;
};
D3D8Topology d3d8_primitive_topology(uint32_t type, uint32_t count);
// Triangle fans (6) and quad lists (8) as triangle lists, each vertex copied whole; null when
// the copy cannot be had.
std::unique_ptr<uint8_t[]> d3d8_expand_primitives(uint32_t type, uint32_t count, const uint8_t* vertices,
                                                  uint32_t stride);

}  // namespace movie
