// The fixed-function vertex stage: its objects' lifetime, the per-draw `TransformCB` and
// `LightingCB`, the input layouts of the vertex formats, and the matrix helpers.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/movie/d3d8_device.h"
#include "host/movie/ffp.h"
#include "host/movie/ffp_internal.h"
#include "host/platform/log.h"

namespace movie {
namespace {

// Owns the vertex shader, the cached input layouts and the three constant buffers, including the
// one the pixel stage fills. ffp_init must succeed before draws; after that ffp_bind_vertex sets
// the shader, finds or builds a layout for the vertex format, and rewrites the transform and
// lighting buffers from current device state. The fill functions write by fixed byte offsets,
// which have to agree with the uniform blocks in the shader text. ffp_shutdown releases
// everything, the pixel cache as well.
struct LayoutEntry {
    uint32_t fvf;
    gfx::InputLayout* layout;
};
// The layouts array owns its entries, and uncached owns at most one more, made once the array is
// full.
struct VertexObjects {
    gfx::Shader* vs;
    LayoutEntry layouts[32];
    uint32_t layout_count;
    gfx::InputLayout* uncached;
};
VertexObjects g_vertex;

// Each size is the end of its block's last member: 624 + 4 * 4 = 640, 96 + 8 lights * 112 = 992,
// and 192 + 16 = 208.
constexpr uint32_t kTransformBytes = 640, kLightingBytes = 992, kPixelBytes = 208;

// The source matrix is row-major, so the x translation at row 3, column 0 lands in float 0 * 4 + 3
// = 3.
void put_matrix(uint8_t* cb, uint32_t offset, const D3D8Matrix& m) {
    // Column by column: the uniform block's column-major mat4 then holds the matrix itself.
    float t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[c * 4 + r] = m.m[r][c];
    std::memcpy(cb + offset, t, sizeof t);
}
void put_floats(uint8_t* cb, uint32_t offset, std::initializer_list<float> v) {
    uint32_t at = offset;
    for (float f : v) {
        std::memcpy(cb + at, &f, 4);
        at += 4;
    }
}
void put_u32(uint8_t* cb, uint32_t offset, uint32_t v) { std::memcpy(cb + offset, &v, 4); }
// Reinterprets the bits of a render state as a float, without numeric conversion.
float state_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
D3D8Matrix identity() {
    D3D8Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

gfx::Buffer* g_buffers[3];  // TransformCB, LightingCB, PixelCB
FfpLayoutMaker g_layout_maker = nullptr;

}  // namespace

void ffp_set_layout_maker(FfpLayoutMaker maker) { g_layout_maker = maker; }
// With no maker set, the device is used unchecked, so it must exist by then.
gfx::HRESULT ffp_create_layout(const gfx::InputElement* elements, uint32_t count, gfx::InputLayout** out) {
    if (g_layout_maker) return g_layout_maker(elements, count, out);
    return d3d8_d3d11_device()->CreateInputLayout(elements, count, out);
}

void ffp_fill_transform(uint8_t* cb, uint32_t fvf) {
    std::memset(cb, 0, kTransformBytes);
    const uint32_t* rs = d3d8_render_states();
    const float w = static_cast<float>(d3d8_backbuffer_width()), h = static_cast<float>(d3d8_backbuffer_height());
    uint32_t flags = 0;
    // The masked bits give the position type. Type 0x004 is already transformed, so every object
    // matrix becomes the identity and flag 1 is set.
    if ((fvf & 0x00E) == 0x004) {
        const D3D8Matrix id = identity();
        for (uint32_t offset : {0u, 64u, 128u, 240u, 304u}) put_matrix(cb, offset, id);
        flags = 1;
    } else {
        const D3D8Matrix& world = *d3d8_transform(256);
        D3D8Matrix wv, wvp, inv_world, inv_wv, inv_view;
        // With row vectors the transform applied first stands on the left: world, then view, then
        // projection.
        matrix_multiply4(&wv, &world, d3d8_transform(2));
        matrix_multiply4(&wvp, &wv, d3d8_transform(3));
        matrix_inverse4(&inv_world, &world);
        matrix_inverse4(&inv_wv, &wv);
        matrix_inverse4(&inv_view, d3d8_transform(2));
        put_matrix(cb, 0, wvp);
        put_matrix(cb, 64, world);
        put_matrix(cb, 128, inv_world);
        put_matrix(cb, 240, wv);
        put_matrix(cb, 304, inv_wv);
        // Row 3 of the inverse view matrix is the image of the view-space origin, which is the
        // camera's position in world space.
        put_floats(cb, 208, {inv_view.m[3][0], inv_view.m[3][1], inv_view.m[3][2], 1.0f});
    }
    put_floats(cb, 192, {w, h});
    // These bits record which optional attributes the vertex really has. The input layout declares
    // them all regardless, so the flags are the only sign that one is absent.
    if (fvf & 0x040) flags |= 0x02;
    if (fvf & 0x080) flags |= 0x04;
    if (fvf & 0x010) flags |= 0x08;
    if (rs[137]) flags |= 0x10;
    put_u32(cb, 200, flags);
    // The fourth value is the vertex fog mode. It is zero when rs[35] is set, the same test by
    // which ffp_fill_pixel chooses per-pixel fog, so fog is computed in one stage only.
    if (rs[28])
        put_floats(cb, 224, {state_float(rs[36]), state_float(rs[37]), state_float(rs[38]),
                             rs[35] ? 0.0f : static_cast<float>(rs[140])});
    // Four texture matrices fill bytes 368 to 623, the last starting at 368 + 64 * 3 = 560. One
    // integer per stage follows from 624.
    for (uint32_t s = 0; s < 4; ++s) {
        put_matrix(cb, 368 + 64 * s, *d3d8_transform(16 + s));
        put_u32(cb, 624 + 4 * s, d3d8_stage_states(s)[11]);
    }
}

void ffp_fill_lighting(uint8_t* cb) {
    std::memset(cb, 0, kLightingBytes);
    const uint32_t ambient = d3d8_render_states()[139];
    put_floats(cb, 0, {(ambient >> 16 & 255) / 255.0f, (ambient >> 8 & 255) / 255.0f, (ambient & 255) / 255.0f,
                       (ambient >> 24) / 255.0f});
    const D3D8Material& m = *d3d8_material();
    std::memcpy(cb + 16, m.diffuse, 16);
    std::memcpy(cb + 32, m.ambient, 16);
    std::memcpy(cb + 48, m.specular, 16);
    std::memcpy(cb + 64, m.emissive, 16);
    put_floats(cb, 80, {m.power});
    uint32_t n = 0;
    // Enabled lights are packed without gaps, so slot n need not equal light index i. If only
    // lights 0 and 3 are on, they go to bytes 96 and 208. Enabled lights beyond the eighth are
    // dropped, because slot 8 would start at 992, the end of the buffer.
    for (uint32_t i = 0; i < d3d8_light_count() && n < 8; ++i) {
        const D3D8Light* l = d3d8_light(i);
        if (!d3d8_light_enabled(i) || !l) continue;
        const uint32_t at = 96 + 112 * n;
        put_floats(cb, at, {l->position[0], l->position[1], l->position[2], static_cast<float>(l->type)});
        put_floats(cb, at + 16, {l->direction[0], l->direction[1], l->direction[2], l->range});
        std::memcpy(cb + at + 32, l->diffuse, 16);
        std::memcpy(cb + at + 48, l->ambient, 16);
        std::memcpy(cb + at + 64, l->specular, 16);
        put_floats(cb, at + 80, {l->attenuation0, l->attenuation1, l->attenuation2, l->falloff});
        // Theta and phi are full cone angles, so half of each is taken. Storing cosines allows a
        // direct comparison with a dot product: 60 degrees becomes cos 30, about 0.866.
        put_floats(cb, at + 96, {std::cos(l->theta * 0.5f), std::cos(l->phi * 0.5f), 0.0f, 0.0f});
        ++n;
    }
    // Written after the loop, when the number of packed lights is known; it sits right behind the
    // material power at byte 80.
    put_u32(cb, 84, n);
}

// From 0x006 on, each type adds one more 4-byte value to the 12-byte position: 0x006 gives 12 + 4
// = 16 and 0x00E gives 12 + 20 = 32. Type 0x004 is four floats instead.
uint32_t ffp_position_bytes(uint32_t fvf) {
    switch (fvf & 0x00E) {
    case 0x002: return 12;
    case 0x004: return 16;
    case 0x006: return 16;
    case 0x008: return 20;
    case 0x00A: return 24;
    case 0x00C: return 28;
    case 0x00E: return 32;
    default: return 0;
    }
}

// Walks the vertex in memory order, advancing offset past each attribute present. Format 0x152 has
// a 12-byte position, normal at 12, first colour at 24 and first texture coordinate at 28. Absent
// attributes keep offset 0 and so read the position's bytes, which keeps the element count at
// eight for every format.
void ffp_layout_elements(uint32_t fvf, FfpElement out[8]) {
    const bool pretransformed = (fvf & 0x00E) == 0x004;
    uint32_t offset = ffp_position_bytes(fvf);
    out[0] = {"POSITION", 0, pretransformed ? 2u : 6u, 0};
    out[1] = {"NORMAL", 0, 6, 0};
    // The comma matters: the element takes the current offset before it moves on by the
    // attribute's size.
    if (fvf & 0x010) out[1].offset = offset, offset += 12;
    out[2] = {"COLOR", 0, 28, 0};
    if (fvf & 0x040) out[2].offset = offset, offset += 4;
    out[3] = {"COLOR", 1, 28, 0};
    if (fvf & 0x080) out[3].offset = offset, offset += 4;
    const uint32_t sets = fvf >> 8 & 15;
    for (uint32_t k = 0; k < 4; ++k) {
        out[4 + k] = {"TEXCOORD", k, 16, 0};
        if (k >= sets) continue;
        const uint32_t code = fvf >> (16 + 2 * k) & 3;
        const uint32_t floats = code == 1 ? 1 : code == 3 ? 3 : 2;
        out[4 + k].format = floats == 1 ? 41u : floats == 3 ? 6u : 16u;
        out[4 + k].offset = offset;
        offset += 4 * floats;
    }
}

gfx::InputLayout* ffp_input_layout(uint32_t fvf) {
    VertexObjects& v = g_vertex;
    for (uint32_t i = 0; i < v.layout_count; ++i)
        if (v.layouts[i].fvf == fvf) return v.layouts[i].layout;
    FfpElement e[8];
    ffp_layout_elements(fvf, e);
    gfx::InputElement elements[8];
    for (int i = 0; i < 8; ++i) elements[i] = {e[i].semantic, e[i].index, static_cast<gfx::Format>(e[i].format), e[i].offset};
    gfx::InputLayout* layout = nullptr;
    // A failure is logged and then treated as a null layout, which is cached below while there is
    // room. The same format is therefore neither retried nor logged again.
    if (const gfx::HRESULT hr = ffp_create_layout(elements, 8, &layout); hr < 0) {
        LOG_ERROR(movie, "D3D8: CreateInputLayout failed for FVF 0x%lX: 0x%08lX", static_cast<unsigned long>(fvf),
                     static_cast<unsigned long>(static_cast<uint32_t>(hr)));
        layout = nullptr;
    }
    if (v.layout_count < 32) {
        v.layouts[v.layout_count++] = {fvf, layout};
    } else if (layout) {
        // Past the cache's room a layout lives until the next uncached one replaces it at
        // the next draw's binding.
        gfx::release(v.uncached);
        v.uncached = layout;
    }
    return layout;
}

uint32_t ffp_layout_cache_count() { return g_vertex.layout_count; }

// Does nothing until ffp_init has made the shader. The constant buffers are used without a check,
// so they must exist too.
void ffp_bind_vertex(uint32_t fvf) {
    gfx::Context* context = d3d8_context();
    if (!context || !g_vertex.vs) return;
    context->VSSetShader(g_vertex.vs);
    gfx::InputLayout* layout = ffp_input_layout(fvf);
    // With no layout for this format, whichever one was bound before stays in place.
    if (layout) context->IASetInputLayout(layout);
    gfx::MappedSubresource m;
    if (context->Map(g_buffers[0], gfx::MAP_WRITE_DISCARD, &m) >= 0) {
        ffp_fill_transform(static_cast<uint8_t*>(m.data), fvf);
        context->Unmap(g_buffers[0]);
    }
    if (context->Map(g_buffers[1], gfx::MAP_WRITE_DISCARD, &m) >= 0) {
        ffp_fill_lighting(static_cast<uint8_t*>(m.data));
        context->Unmap(g_buffers[1]);
    }
    context->SetConstantBuffer(0, g_buffers[0]);
    context->SetConstantBuffer(1, g_buffers[1]);
}

HRESULT ffp_init() {
    gfx::Device* device = d3d8_d3d11_device();
    if (!device) return E_FAIL;
    char log[1024] = {};
    if (const gfx::HRESULT hr = device->CreateVertexShader(ffp_vertex_source(), &g_vertex.vs, log, sizeof log); hr < 0) {
        LOG_ERROR(movie, "D3D8: VS compile failed: %s", log[0] ? log : "unknown");
        g_vertex.vs = nullptr;
        return hr;
    }
    // Emptying the cache first makes the next line really compile. Signature 0, four 2D stages,
    // tests the pixel source at start-up instead of at the first draw.
    ffp_pixel_cache_clear();
    if (!ffp_pixel_shader(0)) return E_FAIL;
    const uint32_t sizes[3] = {kTransformBytes, kLightingBytes, kPixelBytes};
    for (int i = 0; i < 3; ++i) {
        gfx::BufferDesc d;
        d.bytes = sizes[i];
        d.usage = gfx::USAGE_DYNAMIC;
        d.bind = gfx::BIND_CONSTANT_BUFFER;
        // On failure the objects made so far stay held until ffp_shutdown releases them.
        if (const gfx::HRESULT hr = device->CreateBuffer(d, nullptr, &g_buffers[i]); hr < 0) {
            g_buffers[i] = nullptr;
            return hr;
        }
    }
    LOG_INFO(movie, "D3D8: Fixed-function shaders compiled OK (multi-texture + lighting + fog)");
    return S_OK;
}

void ffp_shutdown() {
    // Cached entries can be null where creation failed, hence the null-tolerant release.
    for (uint32_t i = 0; i < g_vertex.layout_count; ++i) gfx::safe_release(g_vertex.layouts[i].layout);
    g_vertex.layout_count = 0;
    gfx::safe_release(g_vertex.uncached);
    ffp_pixel_cache_clear();
    for (int i = 2; i >= 0; --i) gfx::safe_release(g_buffers[i]);
    gfx::safe_release(g_vertex.vs);
}

gfx::Buffer* ffp_transform_cb() { return g_buffers[0]; }
gfx::Buffer* ffp_lighting_cb() { return g_buffers[1]; }
gfx::Buffer* ffp_pixel_cb() { return g_buffers[2]; }

void matrix_multiply4(D3D8Matrix* out, const D3D8Matrix* a, const D3D8Matrix* b) {
    // The product is built in a local, so out may be the same matrix as a or b.
    D3D8Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a->m[i][k] * b->m[k][j];
            r.m[i][j] = sum;
        }
    *out = r;
}

// Inverts by cofactors: inv receives the transposed cofactor matrix, which is then divided by the
// determinant. The result goes through a local, so out may equal in.
void matrix_inverse4(D3D8Matrix* out, const D3D8Matrix* in) {
    const float* m = &in->m[0][0];
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row, reusing the cofactors already held in the first column of inv.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    D3D8Matrix r;
    // A determinant this near zero would blow up the division, so the transpose is returned, which
    // is not an inverse in general. A uniform scale of 0.00005 has determinant 1.25e-13 and ends
    // up here.
    if (std::fabs(det) < 1e-12f) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) r.m[i][j] = in->m[j][i];
    } else {
        for (int i = 0; i < 16; ++i) (&r.m[0][0])[i] = inv[i] / det;
    }
    *out = r;
}

}  // namespace movie
