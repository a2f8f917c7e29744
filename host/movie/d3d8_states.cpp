// Pipeline state objects from Direct3D 8's render and texture-stage states.
#include "host/movie/d3d8_states.h"

#include <cstdio>
#include <cstring>

#include "host/movie/d3d8_device.h"
#include "host/platform/log.h"

namespace movie {
namespace {

// Translates Direct3D 8 render and texture-stage states into pipeline state objects and binds them
// to the context. `states_bind` drives the work: it builds descriptors through the mapping
// functions, remakes the blend, depth-stencil or rasterizer object when its key or descriptor
// differs from the kept one, then sets what exists. Samplers are made again on each bind. All
// objects live in one shared record until they are replaced or `states_shutdown` releases them.
struct StateObjects {
    gfx::BlendState* blend;
    uint32_t blend_key;
    gfx::DepthStencilState* depth_stencil;
    // Kept whole because it is compared byte for byte, where the blend and rasterizer states use a
    // packed key.
    gfx::DepthStencilDesc depth_stencil_desc;
    gfx::RasterizerState* rasterizer;
    uint32_t rasterizer_key;
    gfx::SamplerState* samplers[4];
};
// Static storage starts it zeroed. A key of 0 is not mistaken for a built state, since the object
// pointer is tested as well.
StateObjects g_objects;

// Going through `uint32_t` first stops sign extension: where long has 64 bits, 0x80004005 would
// otherwise print with eight leading F digits.
unsigned long hr_text(gfx::HRESULT hr) { return static_cast<unsigned long>(static_cast<uint32_t>(hr)); }

// Each step shifts the key by one hex digit and mixes in the next state. Write mask 0xF, operation
// 1, destination 6, source 5 and enable 1 give 0xF1651. A state that `blend_desc_of` starts to
// read must be added here too, or its changes would not cause a rebuild.
uint32_t blend_key(const uint32_t* rs) {
    uint32_t k = rs[168];
    for (uint32_t next : {rs[171], rs[20], rs[19], rs[27]}) k = (k << 4) ^ next;
    return k;
}

}  // namespace

// Direct3D 8 and 11 number these enumerations alike over the accepted ranges, so valid values pass
// unchanged. The fallbacks are less-or-equal here, and keep, one and add in the three functions
// below.
uint32_t compare_func_map(uint32_t v) { return v >= 1 && v <= 8 ? v : 4; }
uint32_t stencil_op_map(uint32_t v) { return v >= 1 && v <= 8 ? v : 1; }
uint32_t blend_factor_map(uint32_t v) { return v >= 1 && v <= 11 ? v : 2; }
uint32_t blend_op_map(uint32_t v) { return v >= 1 && v <= 5 ? v : 1; }
// Direct3D 11 refuses colour factors in the alpha equation, so each is replaced by its alpha
// counterpart: source colour 3 becomes source alpha 5, and destination colour 9 becomes
// destination alpha 7.
uint32_t blend_alpha_form(uint32_t factor) {
    switch (factor) {
    case 3: return 5;
    case 4: return 6;
    case 9: return 7;
    case 10: return 8;
    default: return factor;
    }
}

gfx::BlendDesc blend_desc_of(const uint32_t* rs) {
    gfx::BlendDesc d{};
    gfx::RenderTargetBlendDesc& rt = d.rt[0];
    rt.blend_enable = rs[27] != 0;
    rt.src = blend_factor_map(rs[19]);
    rt.dst = blend_factor_map(rs[20]);
    rt.op = blend_op_map(rs[171]);
    rt.src_alpha = blend_alpha_form(rt.src);
    rt.dst_alpha = blend_alpha_form(rt.dst);
    rt.op_alpha = rt.op;
    rt.write_mask = static_cast<uint8_t>(rs[168] & 0xF);
    return d;
}

gfx::DepthStencilDesc depth_stencil_desc_of(const uint32_t* rs) {
    gfx::DepthStencilDesc d{};
    d.depth_enable = rs[7] != 0;
    d.depth_write_all = rs[14] != 0;
    d.depth_func = compare_func_map(rs[23]);
    d.stencil_enable = rs[52] != 0;
    // The masks keep their low 8 bits, so 0xFFFFFFFF becomes 0xFF.
    d.stencil_read_mask = static_cast<uint8_t>(rs[58]);
    d.stencil_write_mask = static_cast<uint8_t>(rs[59]);
    d.front = {stencil_op_map(rs[53]), stencil_op_map(rs[54]), stencil_op_map(rs[55]), compare_func_map(rs[56])};
    // Direct3D 8 has one set of stencil states for both faces, while Direct3D 11 wants one for
    // each.
    d.back = d.front;
    return d;
}

gfx::RasterizerDesc rasterizer_desc_of(const uint32_t* rs) {
    gfx::RasterizerDesc d{};
    // Direct3D 11 has no point fill, so point mode (1) is drawn as wireframe along with mode 2.
    d.fill = rs[8] == 1 || rs[8] == 2 ? gfx::FILL_WIREFRAME : gfx::FILL_SOLID;
    // Clockwise triangles count as front faces, as set on the next line, so Direct3D 8's clockwise
    // culling (2) becomes front culling.
    d.cull = rs[22] == 1 ? gfx::CULL_NONE : rs[22] == 2 ? gfx::CULL_FRONT : gfx::CULL_BACK;
    d.front_counter_clockwise = 0;
    d.depth_clip_enable = 1;
    return d;
}

gfx::SamplerDesc sampler_desc_of(const uint32_t* ts) {
    gfx::SamplerDesc d{};
    const uint32_t mag = ts[16], min = ts[17], mip = ts[18];
    // Anisotropic on either side wins. Otherwise the mip filter counts only when both others are
    // linear: min 2, mag 2, mip 1 gives linear filtering with point mips.
    if (mag == 3 || min == 3) d.filter = gfx::FILTER_ANISOTROPIC;
    else if (min == 2)
        d.filter = mag == 2 ? (mip == 2 ? gfx::FILTER_MIN_MAG_MIP_LINEAR : gfx::FILTER_MIN_MAG_LINEAR_MIP_POINT)
                            : gfx::FILTER_MIN_LINEAR_MAG_MIP_POINT;
    else d.filter = mag == 2 ? gfx::FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT : gfx::FILTER_MIN_MAG_MIP_POINT;
    auto address = [](uint32_t v) { return v >= 2 && v <= 5 ? v : 1u; };
    d.address_u = address(ts[13]);
    d.address_v = address(ts[14]);
    d.address_w = gfx::ADDRESS_WRAP;
    d.max_anisotropy = ts[21] ? ts[21] : 1;
    d.comparison = gfx::COMPARISON_NEVER;
    d.min_lod = 0;
    // These are the bits of the largest finite float, which leaves the smaller mip levels
    // unrestricted.
    uint32_t max_bits = 0x7F7FFFFF;
    std::memcpy(&d.max_lod, &max_bits, sizeof d.max_lod);
    return d;
}

void blend_state_update(const uint32_t* rs) {
    StateObjects& o = g_objects;
    const uint32_t k = blend_key(rs);
    // The pointer test makes a failed creation be tried again on the next call, even though the
    // key is already stored.
    if (k == o.blend_key && o.blend) return;
    o.blend_key = k;
    gfx::safe_release(o.blend);
    if (const gfx::HRESULT hr = d3d8_d3d11_device()->CreateBlendState(blend_desc_of(rs), &o.blend); hr < 0) {
        LOG_ERROR(movie, "D3D8: CreateBlendState failed: 0x%08lX", hr_text(hr));
        o.blend = nullptr;
    }
}

// No key is kept, so stage-state changes need no dirty mark; the previous sampler is released
// before its successor is made.
void sampler_bind(uint32_t stage) {
    const uint32_t* ts = d3d8_stage_states(stage);
    if (stage > 3 || !ts) return;
    StateObjects& o = g_objects;
    gfx::safe_release(o.samplers[stage]);
    if (d3d8_d3d11_device()->CreateSamplerState(sampler_desc_of(ts), &o.samplers[stage]) < 0) {
        o.samplers[stage] = nullptr;
        return;
    }
    d3d8_context()->PSSetSampler(stage, o.samplers[stage]);
}

void states_bind() {
    const uint32_t* rs = d3d8_render_states();
    gfx::Context* context = d3d8_context();
    if (!rs || !context) return;
    StateObjects& o = g_objects;
    blend_state_update(rs);
    const gfx::DepthStencilDesc ds = depth_stencil_desc_of(rs);
    if (!o.depth_stencil || std::memcmp(&ds, &o.depth_stencil_desc, sizeof ds) != 0) {
        gfx::safe_release(o.depth_stencil);
        if (const gfx::HRESULT hr = d3d8_d3d11_device()->CreateDepthStencilState(ds, &o.depth_stencil); hr < 0) {
            LOG_ERROR(movie, "D3D8: CreateDepthStencilState failed: 0x%08lX", hr_text(hr));
            o.depth_stencil = nullptr;
        } else {
            // Stored only on success; after a failure the null object forces another attempt.
            o.depth_stencil_desc = ds;
        }
    }
    // Fill 3 with cull 2 gives 0x32.
    const uint32_t key = (rs[8] << 4) ^ rs[22];
    if (key != o.rasterizer_key || !o.rasterizer) {
        o.rasterizer_key = key;
        gfx::safe_release(o.rasterizer);
        if (const gfx::HRESULT hr = d3d8_d3d11_device()->CreateRasterizerState(rasterizer_desc_of(rs), &o.rasterizer);
            hr < 0) {
            LOG_ERROR(movie, "D3D8: CreateRasterizerState failed: 0x%08lX", hr_text(hr));
            o.rasterizer = nullptr;
        }
    }
    // `blend_factor_map` yields nothing above 11, so no factor refers to this constant and its
    // value has no effect.
    const float factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (o.blend) context->OMSetBlendState(o.blend, factor, 0xFFFFFFFFu);
    // The stencil reference is passed at bind time, so changing it needs no new object.
    if (o.depth_stencil) context->OMSetDepthStencilState(o.depth_stencil, rs[57]);
    if (o.rasterizer) context->RSSetState(o.rasterizer);
    for (uint32_t t = 0; t < 4; ++t) sampler_bind(t);
}

// The kept depth-stencil descriptor can stay, because a null object is enough to force a rebuild.
void states_shutdown() {
    StateObjects& o = g_objects;
    gfx::safe_release(o.blend);
    gfx::safe_release(o.depth_stencil);
    gfx::safe_release(o.rasterizer);
    for (auto*& s : o.samplers) gfx::safe_release(s);
    o.blend_key = 0;
    o.rasterizer_key = 0;
}

// These four return borrowed pointers: no reference is added, and a later rebuild or shutdown
// releases the object.
gfx::BlendState* states_blend() { return g_objects.blend; }
gfx::DepthStencilState* states_depth_stencil() { return g_objects.depth_stencil; }
gfx::RasterizerState* states_rasterizer() { return g_objects.rasterizer; }
gfx::SamplerState* states_sampler(uint32_t stage) { return stage < 4 ? g_objects.samplers[stage] : nullptr; }

}  // namespace movie
