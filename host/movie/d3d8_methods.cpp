// The device's method table: state setters and getters, bindings, resource creation, palettes
// and the gamma ramp. State is recorded here and turned into OpenGL work when a draw happens.
#include "host/movie/d3d8_methods.h"

#include <cstring>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_modules.h"
#include "host/movie/d3d8_resources.h"

namespace movie {
namespace {

// Serves the device's method slots from one shared state record, which `st()` fetches for each
// method; the device argument itself is not used. Setters copy values into the record, and those
// for textures, buffers and the viewport also pass them to the graphics context when there is one.
// Apart from the gamma ramp, the getters here read the record back and never ask the context.
// Pixel shader, gamma and palette changes are forwarded to their own modules. The constant table
// at the end joins these functions with those declared in d3d8_methods.h.
D3D8DeviceState& st() { return d3d8_state(); }

// A null `out` is skipped and still gives S_OK, so getters can return this result directly. `T` is
// deduced from both arguments, so the pointer and the stored field must have exactly the same
// type.
template <typename T>
HRESULT copy_out(T* out, const T& value) {
    if (out) *out = value;
    return S_OK;
}

HRESULT query_interface(D3D8Device*, const void*, void**) { return E_NOINTERFACE; }
// `fetch_add` gives the count before the increment, so 1 is added to return the new one: from 2
// the caller gets 3.
uint32_t add_ref(D3D8Device*) { return st().refs.fetch_add(1) + 1; }
HRESULT not_implemented(D3D8Device*) { return E_NOTIMPL; }
HRESULT no_action(D3D8Device*) { return S_OK; }

// `in_scene` is a flag and not a depth count: a second begin leaves it at 1, and a single
// `end_scene` clears it.
HRESULT begin_scene(D3D8Device*) {
    ++st().stats.begin;
    st().in_scene = 1;
    return S_OK;
}
HRESULT end_scene(D3D8Device*) {
    ++st().stats.end;
    st().in_scene = 0;
    return S_OK;
}

// The counter goes up even for an index or pointer that is ignored; such a call returns S_OK and
// changes no matrix.
HRESULT set_transform(D3D8Device*, uint32_t state, const D3D8Matrix* m) {
    ++st().stats.transform;
    if (state < 512 && m) st().transforms[state] = *m;
    return S_OK;
}
// For an index of 512 or more, `out` keeps whatever the caller had there, though the result is
// S_OK.
HRESULT get_transform(D3D8Device*, uint32_t state, D3D8Matrix* out) {
    if (state < 512) copy_out(out, st().transforms[state]);
    return S_OK;
}

HRESULT set_render_state(D3D8Device*, uint32_t state, uint32_t value) {
    ++st().stats.render_state;
    if (state < 256) {
        st().render_states[state] = value;
        // The combiner must hear of changes in this range, so it is marked dirty once the value is
        // stored. Writing the same value again marks it too, as nothing is compared.
        if (state >= 200 && state <= 253) combiner_mark_dirty();
    }
    return S_OK;
}
HRESULT get_render_state(D3D8Device*, uint32_t state, uint32_t* out) {
    if (state < 256) copy_out(out, st().render_states[state]);
    return S_OK;
}

// Four stages of 32 states each; anything beyond is ignored with S_OK. `set_texture` also writes
// entry 1 of a stage, so a value set here can be replaced by a later texture binding.
HRESULT set_stage_state(D3D8Device*, uint32_t stage, uint32_t type, uint32_t value) {
    if (stage < 4 && type < 32) st().stage_states[stage][type] = value;
    return S_OK;
}
HRESULT get_stage_state(D3D8Device*, uint32_t stage, uint32_t type, uint32_t* out) {
    if (stage < 4 && type < 32) copy_out(out, st().stage_states[stage][type]);
    return S_OK;
}

HRESULT set_texture(D3D8Device*, uint32_t stage, D3D8Texture* texture) {
    D3D8DeviceState& s = st();
    ++s.stats.texture;
    if (stage > 3) return E_INVALIDARG;
    s.textures[stage] = texture;
    // Entry 1 is the stage's colour operation in Direct3D 8's numbering: 1 disables the stage and
    // 4 modulates. Both branches below keep it in step with the texture.
    uint32_t& colour_op = s.stage_states[stage][1];
    if (texture) {
        gfx::View* srv = texture_srv_of(texture);
        // A paletted texture is told its stage because palettes are numbered by stage:
        // `set_palette_entries` refreshes the texture bound at the index of the palette it
        // changed.
        if (texture_format_of(texture) == 11) texture_set_palette_stage(texture, stage);
        if (srv && s.context) s.context->PSSetShaderResource(stage, srv);
        // Only a disabled stage is switched on; an operation the caller chose, such as 2, survives
        // the binding.
        if (colour_op == 1) colour_op = 4;
    } else {
        if (s.context) s.context->PSSetShaderResource(stage, nullptr);
        // The earlier operation is not saved, so binding a texture again later gives 4 unless the
        // caller sets another.
        colour_op = 1;
    }
    return S_OK;
}
HRESULT get_texture(D3D8Device*, uint32_t stage, D3D8Texture** out) {
    if (!out || stage > 3) return E_INVALIDARG;
    *out = st().textures[stage];
    // This reference belongs to the caller, who must release it. An empty stage gives null with
    // S_OK.
    if (*out) (*out)->refs.fetch_add(1);
    return S_OK;
}

HRESULT set_stream_source(D3D8Device*, uint32_t stream, D3D8Buffer* vb, uint32_t stride) {
    D3D8DeviceState& s = st();
    // A call for another stream succeeds without effect, while `get_stream_source` refuses one.
    if (stream != 0) return S_OK;
    s.stream = vb;
    s.stream_stride = stride;
    if (vb && s.context) s.context->IASetVertexBuffer(vb->buffer, stride, 0);
    return S_OK;
}
HRESULT get_stream_source(D3D8Device*, uint32_t stream, D3D8Buffer** out, uint32_t* stride) {
    if (!out || stream != 0) return E_INVALIDARG;
    *out = st().stream;
    if (*out) (*out)->refs.fetch_add(1);
    // Unlike `out`, `stride` may be null, since `copy_out` skips it.
    return copy_out(stride, st().stream_stride);
}

HRESULT set_indices(D3D8Device*, D3D8Buffer* ib, uint32_t base_vertex) {
    D3D8DeviceState& s = st();
    s.indices = ib;
    // The base vertex is only recorded; the context call below binds the buffer at offset 0 and
    // does not carry it.
    s.base_vertex = base_vertex;
    // Format 102 selects 32-bit indices; any other value, 101 included, is bound as 16-bit.
    if (ib && s.context)
        s.context->IASetIndexBuffer(ib->buffer, ib->format == 102 ? gfx::FORMAT_R32_UINT : gfx::FORMAT_R16_UINT, 0);
    return S_OK;
}
HRESULT get_indices(D3D8Device*, D3D8Buffer** out, uint32_t* base_vertex) {
    if (!out) return E_INVALIDARG;
    *out = st().indices;
    if (*out) (*out)->refs.fetch_add(1);
    return copy_out(base_vertex, st().base_vertex);
}

// The unnamed argument is Direct3D 8's memory pool, which `create_texture` does not take; the slot
// accepts it and drops it. The buffer, cube and volume slots below do the same.
HRESULT create_texture_slot(D3D8Device*, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
                            uint32_t, D3D8Texture** out) {
    return create_texture(w, h, levels, usage, format, out);
}
HRESULT create_vertex_buffer_slot(D3D8Device*, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t,
                                  D3D8Buffer** out) {
    return create_vertex_buffer(length, usage, fvf, out);
}
HRESULT create_index_buffer_slot(D3D8Device*, uint32_t length, uint32_t usage, uint32_t format, uint32_t,
                                 D3D8Buffer** out) {
    return create_index_buffer(length, usage, format, out);
}
HRESULT create_image_surface_slot(D3D8Device*, uint32_t w, uint32_t h, uint32_t format, D3D8Surface** out) {
    return create_image_surface(w, h, format, out);
}
HRESULT create_cube_texture_slot(D3D8Device*, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                 uint32_t, D3D8Texture** out) {
    return create_cube_texture(edge, levels, usage, format, out);
}
HRESULT create_volume_texture_slot(D3D8Device*, uint32_t w, uint32_t h, uint32_t d, uint32_t levels, uint32_t usage,
                                   uint32_t format, uint32_t, D3D8Texture** out) {
    return create_volume_texture(w, h, d, levels, usage, format, out);
}

HRESULT set_viewport(D3D8Device*, const D3D8Viewport* v) {
    D3D8DeviceState& s = st();
    if (!v) return S_OK;
    s.viewport = *v;
    if (s.context)
        s.context->RSSetViewport(static_cast<float>(v->x), static_cast<float>(v->y), static_cast<float>(v->width),
                                 static_cast<float>(v->height), v->min_z, v->max_z);
    return S_OK;
}
HRESULT get_viewport(D3D8Device*, D3D8Viewport* out) { return copy_out(out, st().viewport); }
HRESULT set_material(D3D8Device*, const D3D8Material* m) {
    if (m) st().material = *m;
    return S_OK;
}
HRESULT get_material(D3D8Device*, D3D8Material* out) { return copy_out(out, st().material); }
// Lights 0 to 7 exist. A higher index is ignored with S_OK here, in `get_light` and in
// `light_enable`.
HRESULT set_light(D3D8Device*, uint32_t index, const D3D8Light* light) {
    if (index < 8 && light) st().lights[index] = *light;
    return S_OK;
}
HRESULT get_light(D3D8Device*, uint32_t index, D3D8Light* out) {
    if (index < 8) copy_out(out, st().lights[index]);
    return S_OK;
}
HRESULT light_enable(D3D8Device*, uint32_t index, uint32_t enable) {
    if (index < 8) st().light_enable[index] = enable;
    return S_OK;
}

HRESULT set_vertex_shader(D3D8Device*, uint32_t value) {
    st().vertex_shader = value;
    return S_OK;
}
HRESULT get_vertex_shader(D3D8Device*, uint32_t* out) { return copy_out(out, st().vertex_shader); }
HRESULT set_vertex_shader_constant(D3D8Device*, uint32_t first, const void* data, uint32_t count) {
    vsh_set_constants(first, data, count);
    return S_OK;
}
HRESULT set_pixel_shader(D3D8Device*, uint32_t handle) {
    st().pixel_shader = handle;
    combiner_set_pixel_shader(handle);
    return S_OK;
}
HRESULT get_pixel_shader(D3D8Device*, uint32_t* out) { return copy_out(out, st().pixel_shader); }

HRESULT set_gamma_ramp(D3D8Device*, uint32_t, const void* ramp) {
    gamma_set_ramp(ramp);
    return S_OK;
}
HRESULT get_gamma_ramp(D3D8Device*, void* out) {
    gamma_get_ramp(out);
    return S_OK;
}

HRESULT set_palette_entries(D3D8Device*, uint32_t palette, const uint32_t* entries) {
    D3D8DeviceState& s = st();
    if (palette > 3) return E_INVALIDARG;
    d3d8_init_palettes();
    uint32_t* p = s.palettes[palette];
    // Without entries the palette becomes an opaque grey ramp: entry 128 is 128 * 0x010101 =
    // 0x808080, and with the top byte set 0xFF808080.
    if (entries) std::memcpy(p, entries, 256 * sizeof *p);
    else
        for (uint32_t i = 0; i < 256; ++i) p[i] = i * 0x010101u | 0xFF000000u;
    // The palette number doubles as the texture stage, so the texture bound there is refreshed,
    // after the new colours are in place.
    if (s.textures[palette]) texture_refresh_palette(s.textures[palette]);
    return S_OK;
}

// The entries are matched to the table's fields by position alone. Swapping two with the same
// signature, such as `set_vertex_shader` and `set_pixel_shader`, would still compile and send
// calls to the wrong method.
const D3D8DeviceTable kTable = {
    query_interface,
    add_ref,
    d3d8_device_release,
    not_implemented,
    no_action,
    no_action,
    no_action,
    no_action,
    d3d8_present,
    d3d8_get_back_buffer,
    begin_scene,
    end_scene,
    d3d8_clear,
    set_transform,
    get_transform,
    set_render_state,
    get_render_state,
    set_stage_state,
    get_stage_state,
    set_texture,
    get_texture,
    set_stream_source,
    get_stream_source,
    set_indices,
    get_indices,
    d3d8_draw_primitive,
    d3d8_draw_indexed_primitive,
    d3d8_draw_primitive_up,
    d3d8_draw_indexed_primitive_up,
    create_texture_slot,
    create_vertex_buffer_slot,
    create_index_buffer_slot,
    d3d8_create_render_target,
    d3d8_create_depth_stencil_surface,
    d3d8_set_render_target,
    d3d8_get_render_target,
    d3d8_get_depth_stencil_surface,
    set_viewport,
    get_viewport,
    set_material,
    get_material,
    set_light,
    get_light,
    light_enable,
    set_vertex_shader,
    get_vertex_shader,
    set_vertex_shader_constant,
    set_pixel_shader,
    get_pixel_shader,
    no_action,
    set_gamma_ramp,
    get_gamma_ramp,
    set_palette_entries,
    not_implemented,
    not_implemented,
    d3d8_present_quiet,
    create_image_surface_slot,
    create_cube_texture_slot,
    create_volume_texture_slot,
};

}  // namespace

const D3D8DeviceTable* d3d8_device_table() { return &kTable; }

}  // namespace movie
