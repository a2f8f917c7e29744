#pragma once
// The device's modules beside the fixed-function stages: the register-combiner pixel stage,
// the vertex-program translator (see vertex_programs.h) and the gamma pass.
#include <cstdint>

#include "host/movie/d3d8_types.h"
#include "host/platform/gfx_device.h"

namespace movie {

// A constant buffer the CPU rewrites per draw; null on failure.
inline HRESULT create_dynamic_constant_buffer(gfx::Device* device, uint32_t bytes, gfx::Buffer** out) {
    *out = nullptr;
    if (!device) return E_FAIL;
    gfx::BufferDesc d;
    d.bytes = bytes;
    d.usage = gfx::USAGE_DYNAMIC;
    d.bind = gfx::BIND_CONSTANT_BUFFER;
    const HRESULT hr = device->CreateBuffer(d, nullptr, out);
    if (hr < 0) *out = nullptr;
    return hr;
}

HRESULT combiner_init();
void combiner_shutdown();
void combiner_mark_dirty();             // render states 200-253 changed
void combiner_set_pixel_shader(uint32_t handle);
void combiner_bind();                   // per draw, after `ffp_bind`

HRESULT vsh_init();
void vsh_shutdown();
// 1 when a vertex program serves the draw of vertex-shader value `v`, else 0.
int vsh_bind(uint32_t v);
void vsh_set_constants(uint32_t first, const void* data, uint32_t count);

// The ramp: 3 x 256 16-bit entries, red, then green, then blue.
void gamma_set_ramp(const void* ramp);
// Fills the identity ramp first when none was set.
void gamma_get_ramp(void* out);
// Before the swap chain presents: 1 when there was nothing to do, 0 after a pass, negative on failure.
HRESULT gamma_apply();
void gamma_restore();
void gamma_shutdown();

}  // namespace movie
