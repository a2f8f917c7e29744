// The gamma pass: with a ramp other than the identity, `Present` hands on the back buffer
// looked up through the ramp, and the application's own pixels are put back afterwards. The
// pass draws on the device's context and rebinds what the device's draws do not bind again.
#include <cstring>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_modules.h"
#include "host/movie/d3d8_resources.h"

namespace movie {
namespace {

// Runs a 3 x 256 ramp over the back buffer in one full-screen draw. gamma_apply copies the back
// buffer aside, draws the copy back through the ramp and marks the pass pending; gamma_restore
// copies the untouched pixels back and clears the mark. A second apply before the restore is
// refused, since it would save pixels already changed. The graphics objects are made when a ramp
// first needs them, and gamma_shutdown drops them together with the ramp.
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// The ramp's constant buffer slot: one no other stage of the device uses.
constexpr uint32_t kGammaSlot = 3;

// Needs no vertex buffer: ids 0, 1 and 2 give (-1,-1), (-1,3) and (3,-1), one triangle that covers
// the whole target.
const char kGammaVs[] = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
void main() {
    uint id = uint(gl_VertexID);
    gl_Position = vec4(id == 2u ? 3.0 : -1.0, id == 1u ? 3.0 : -1.0, 0.0, 1.0);
}
)";

// Reads the texel at the same position, unfiltered, and looks up each colour channel in its own
// column; alpha passes through. Adding 0.5 rounds to the nearest entry: 0.2 gives 51.5, so entry
// 51. Binding 3 must equal kGammaSlot.
const char kGammaPs[] = R"(#version 450
layout(std140, binding = 3) uniform Gamma { vec4 ramp[256]; };
layout(binding = 0) uniform sampler2D pixels;
layout(location = 0) out vec4 o;
void main() {
    vec4 c = texelFetch(pixels, ivec2(gl_FragCoord.xy), 0);
    uvec3 i = uvec3(clamp(c.rgb, 0.0, 1.0) * 255.0 + 0.5);
    o = vec4(ramp[i.r].r, ramp[i.g].g, ramp[i.b].b, c.a);
}
)";

struct GammaState {
    uint16_t entries[3][256];
    // While `pending` is set, the back buffer holds the looked-up picture and `copy` the
    // application's pixels.
    bool set, not_identity, pending;
    gfx::Shader* vs;
    gfx::Shader* ps;
    gfx::Buffer* constants;
    gfx::Texture2D* copy;
    gfx::View* copy_view;
};
GammaState g;

void gamma_release() {
    gfx::safe_release(g.copy_view);
    gfx::safe_release(g.copy);
    gfx::safe_release(g.constants);
    gfx::safe_release(g.vs);
    gfx::safe_release(g.ps);
}

HRESULT gamma_init(gfx::Device* device) {
    // The vertex shader stands for the full set: a failure further down releases everything, so a
    // partly made set is not taken as ready.
    if (g.vs) return S_OK;
    char log[1024] = {};
    HRESULT hr = device->CreateVertexShader(kGammaVs, &g.vs, log, sizeof log);
    if (hr >= 0) hr = device->CreatePixelShader(kGammaPs, &g.ps, log, sizeof log);
    if (hr >= 0) {
        gfx::BufferDesc d;
        // 256 entries of four floats, 16 bytes each, as std140 lays out a vec4 array.
        d.bytes = 4096;
        d.bind = gfx::BIND_CONSTANT_BUFFER;
        hr = device->CreateBuffer(d, nullptr, &g.constants);
    }
    if (hr < 0) gamma_release();
    return hr;
}

// The copy of the back buffer, remade when the back buffer's size or format changed.
HRESULT ensure_copy(gfx::Device* device, const gfx::Texture2DDesc& back) {
    if (g.copy && g.copy->desc.width == back.width && g.copy->desc.height == back.height &&
        g.copy->desc.format == back.format)
        return S_OK;
    gfx::safe_release(g.copy_view);
    gfx::safe_release(g.copy);
    // Size and format come from the back buffer because CopyResource needs matching textures; only
    // the usage and binding differ.
    gfx::Texture2DDesc d = back;
    d.usage = gfx::USAGE_DEFAULT;
    d.bind = gfx::BIND_SHADER_RESOURCE;
    HRESULT hr = device->CreateTexture2D(d, nullptr, &g.copy);
    if (hr >= 0) hr = device->CreateShaderResourceView(g.copy, &g.copy_view);
    return hr;
}

// What the device's draws take as given: its targets, viewport and first stage's texture.
void rebind_device_state(gfx::Context* c) {
    D3D8DeviceState& s = d3d8_state();
    // The application's own render target and depth surface win; without them the device's back
    // buffer and depth view are bound.
    gfx::View* rtv = s.render_target ? s.render_target->rtv : s.back_buffer_view;
    gfx::View* dsv = s.depth_stencil ? s.depth_stencil->dsv : s.depth_view;
    c->OMSetRenderTargets(rtv, dsv);
    const D3D8Viewport& v = s.viewport;
    c->RSSetViewport(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                     static_cast<float>(v.height), v.min_z, v.max_z);
    c->PSSetShaderResource(0, s.textures[0] ? texture_srv_of(s.textures[0]) : nullptr);
}

}  // namespace

void gamma_set_ramp(const void* ramp) {
    if (!ramp) return;
    std::memcpy(g.entries, ramp, sizeof g.entries);
    g.set = true;
    g.not_identity = false;
    // The identity maps i to i x 257, which spreads 0 to 255 evenly over 0 to 65535: 128 gives
    // 32896. One differing entry is enough to turn the pass on.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            if (g.entries[c][i] != i * 257) g.not_identity = true;
}

void gamma_get_ramp(void* out) {
    // With no ramp set yet, the identity is filled in and returned; not_identity stays false, so
    // reading the ramp does not switch the pass on.
    if (!g.set) {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) g.entries[c][i] = static_cast<uint16_t>(i * 257);
        g.set = true;
    }
    if (out) std::memcpy(out, g.entries, sizeof g.entries);
}

HRESULT gamma_apply() {
    if (g.pending) return E_UNEXPECTED;
    // A positive code, so callers that test for negative results carry on. It comes before the
    // device checks, so an identity ramp needs no device.
    if (!g.not_identity) return 1;
    D3D8DeviceState& s = d3d8_state();
    gfx::Device* device = s.device;
    gfx::Context* c = s.context;
    if (!device || !c || !s.back_buffer_view || !s.back_buffer || !s.back_buffer->texture) return E_INVALIDARG;
    if (const HRESULT hr = gamma_init(device); hr < 0) return hr;
    gfx::Texture2D* back = s.back_buffer->texture;
    if (back->desc.samples != 1) return E_NOTIMPL;
    if (const HRESULT hr = ensure_copy(device, back->desc); hr < 0) {
        // Everything goes, because a copy left without its view would pass the size test in
        // ensure_copy next time.
        gamma_release();
        return hr;
    }
    float ramp[256][4];
    for (int i = 0; i < 256; ++i) {
        // Turns channel-first 16-bit entries into one vec4 per level, scaled to 0 to 1. The fourth
        // float only fills the vec4.
        for (int ch = 0; ch < 3; ++ch) ramp[i][ch] = static_cast<float>(g.entries[ch][i]) / 65535.0f;
        ramp[i][3] = 0.0f;
    }
    gfx::update_buffer(g.constants, ramp, sizeof ramp);

    // Comes before the draw, which reads the copy while it writes the back buffer; one texture
    // cannot properly serve as both.
    c->CopyResource(g.copy, back);
    c->OMSetRenderTargets(s.back_buffer_view, nullptr);
    c->RSSetViewport(0, 0, static_cast<float>(back->desc.width), static_cast<float>(back->desc.height), 0.0f, 1.0f);
    c->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
    c->OMSetDepthStencilState(nullptr, 0);
    c->RSSetState(nullptr);
    c->IASetInputLayout(nullptr);
    c->IASetPrimitiveTopology(4);  // triangle list
    c->VSSetShader(g.vs);
    c->PSSetShader(g.ps);
    c->SetConstantBuffer(kGammaSlot, g.constants);
    c->PSSetShaderResource(0, g.copy_view);
    c->Draw(3, 0);
    rebind_device_state(c);
    g.pending = true;
    return S_OK;
}

void gamma_restore() {
    if (!g.pending) return;
    D3D8DeviceState& s = d3d8_state();
    if (s.context && s.back_buffer && g.copy) s.context->CopyResource(s.back_buffer->texture, g.copy);
    // Cleared even when nothing could be copied back, so that a later gamma_apply is not refused.
    g.pending = false;
}

void gamma_shutdown() {
    gamma_release();
    // The entries keep their old values, but with `set` false the next gamma_get_ramp overwrites
    // them with the identity.
    g.pending = g.not_identity = g.set = false;
}

}  // namespace movie
