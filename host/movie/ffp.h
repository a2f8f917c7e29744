#pragma once
// The fixed-function emulation of the movie device: the vertex stage (`vs_ffp`, `TransformCB`,
// `LightingCB`, the input layouts of the vertex formats) and the pixel stage (the `ps_ffp`
// variants of the texture-stage cascade, `PixelCB`), in GLSL. Constant buffers are uniform
// blocks at Direct3D's byte offsets: `TransformCB` binding 0, `LightingCB` 1, `PixelCB` 2.
#include <cstddef>
#include <cstdint>

#include "host/movie/d3d8_types.h"
#include "host/platform/gfx_device.h"

namespace movie {

HRESULT ffp_init();
void ffp_shutdown();
// Per draw: the vertex stage (unless a vertex program serves `v`) and the pixel stage.
void ffp_bind(uint32_t v);
void ffp_bind_vertex(uint32_t fvf);
gfx::InputLayout* ffp_input_layout(uint32_t fvf);
gfx::Shader* ffp_pixel_shader(uint32_t signature);
void ffp_pixel_source(uint32_t signature, char* buffer, size_t capacity);

// The input elements of a vertex format, as the layout is built from them (eight elements).
struct FfpElement {
    const char* semantic;
    uint32_t index;
    uint32_t format;  // DXGI
    uint32_t offset;
};
void ffp_layout_elements(uint32_t fvf, FfpElement out[8]);
// Size of the position of a vertex format (0 for an unrecognised type).
uint32_t ffp_position_bytes(uint32_t fvf);

// Row-major matrices used with row vectors.
void matrix_multiply4(D3D8Matrix* out, const D3D8Matrix* a, const D3D8Matrix* b);
void matrix_inverse4(D3D8Matrix* out, const D3D8Matrix* m);

// What the stages hold, for inspection: the vertex stage's shader text, the objects' counts.
const char* ffp_vertex_source();
uint32_t ffp_layout_cache_count();
uint32_t ffp_pixel_cache_count();
uint32_t ffp_pixel_cache_signature(uint32_t entry);
gfx::Buffer* ffp_transform_cb();
gfx::Buffer* ffp_lighting_cb();
gfx::Buffer* ffp_pixel_cb();

}  // namespace movie
