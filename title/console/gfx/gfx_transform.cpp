// Transforms, lights, the material and the deferred render states they meet in: the composite
// and model-view matrices, eye-space lights, scene ambient and fog as the GPU's methods.
//
// The title's matrices are rows of a row-vector convention (a point times world, view and
// projection); the GPU's transform takes rows that are dotted with the point, so every matrix
// goes out transposed.
#include <cmath>
#include <cstring>

#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

namespace {

constexpr uint32_t kLightSpot = 2, kLightDirectional = 3;  // 1 is a point light
// Fields of a light description.
constexpr uint32_t kLtType = 0, kLtDiffuse = 4, kLtAmbient = 36, kLtPosition = 52, kLtDirection = 64, kLtRange = 76,
                   kLtAttenuation = 84;
// Material: diffuse, ambient, specular, emissive (four floats each), power.
constexpr uint32_t kMatDiffuse = 0, kMatAmbient = 4, kMatEmissive = 12;

constexpr uint32_t kFogLinear = 0x2601, kFogExp = 0x800, kFogExp2 = 0x801;

void mul(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = s;
        }
}

void push_transposed(PbWriter& w, uint32_t method, const float* m) {
    w.method(method, 16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) w.f32(m[4 * c + r]);
}

float light_f(const uint8_t* light, uint32_t offset) {
    float v;
    std::memcpy(&v, light + offset, 4);
    return v;
}

uint32_t light_type(const uint8_t* light) {
    uint32_t t;
    std::memcpy(&t, light + kLtType, 4);
    return t;
}

float clamp_unit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// Composite = world x view x projection x viewport scale; the viewport offset is constant 59.
// A pre-transformed format passes its positions through: identity with the depth range, no
// offset.
void push_transform_group(PbWriter& w) {
    DrawState& g = draw_state();
    const Viewport& v = device().viewport;
    if (g.layout.pretransformed && !g.program_selected) {
        push_viewport_constants(w);
        float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float c58[4];
        std::memcpy(c58, g.own_constants[2], sizeof(c58));
        id[10] = c58[2] / (v.max_z - v.min_z != 0.0f ? v.max_z - v.min_z : 1.0f);
        push_transposed(w, 0x0680, id);
        const float zero[4] = {};
        note_own_constant(59, zero);
        if (g.constant_mode == 0) {
            w.method(0x0A20, 4);
            for (int i = 0; i < 4; ++i) w.f32(0.0f);
        }
        w.one(0x1E94, 0);
        return;
    }
    push_viewport_constants(w);
    float wv[16], wvp[16];
    mul(g.transform[kTransformWorld], g.transform[kTransformView], wv);
    mul(wv, g.transform[kTransformProjection], wvp);
    const float hw = 0.5f * static_cast<float>(v.width), hh = 0.5f * static_cast<float>(v.height);
    const float zscale = f32_from_bits(g.own_constants[2][2]);
    for (int r = 0; r < 4; ++r) {
        wvp[4 * r + 0] *= hw;
        wvp[4 * r + 1] *= -hh;
        wvp[4 * r + 2] *= zscale;
    }
    push_transposed(w, 0x0680, wvp);
    push_transposed(w, 0x0480, wv);
    w.one(0x1E94, g.program_selected ? 2 : 0);
    if (g.program_selected) w.one(0x1EA0, g.program_start);
}

// Lights in eye space with their enable mask, the lighting switch, scene ambient, the material
// alpha and where the material colours come from. Material colours are folded into the
// lights' colours except where the vertex colour takes their place.
void push_lighting_group(PbWriter& w) {
    DrawState& g = draw_state();
    const float* view = g.transform[kTransformView];
    const float* mat = g.material;
    const bool diffuse_from_vertex = g.layout.has_diffuse;
    g.sent_lighting = render_state(kRsLighting);
    g.sent_ambient = render_state(kRsAmbient);
    w.one(0x0314, g.sent_lighting ? 1 : 0);
    w.one(0x0298, diffuse_from_vertex ? 1u << 4 : 0);
    const uint32_t ambient = g.sent_ambient;
    const float scene[3] = {((ambient >> 16) & 0xFF) / 255.0f, ((ambient >> 8) & 0xFF) / 255.0f, (ambient & 0xFF) / 255.0f};
    w.method(0x0A10, 3);
    for (int c = 0; c < 3; ++c) w.f32(scene[c] * mat[kMatAmbient + c] + mat[kMatEmissive + c]);
    w.one(0x03B4, f32_bits(clamp_unit(mat[kMatDiffuse + 3])));
    uint32_t mask = 0, gpu = 0;
    for (uint32_t i = 0; i < kLightSlots && gpu < kGpuLights; ++i) {
        if (!(g.light_on >> i & 1)) continue;
        const uint8_t* l = g.light[i];
        const uint32_t type = light_type(l);
        const uint32_t b = 0x1000 + 0x80 * gpu;
        w.method(b + 0x00, 6);
        for (int c = 0; c < 3; ++c) w.f32(light_f(l, kLtAmbient + 4 * c) * mat[kMatAmbient + c]);
        for (int c = 0; c < 3; ++c)
            w.f32(light_f(l, kLtDiffuse + 4 * c) * (diffuse_from_vertex ? 1.0f : mat[kMatDiffuse + c]));
        w.one(b + 0x24, f32_bits(light_f(l, kLtRange)));
        if (type == kLightDirectional) {
            // Towards the light, in eye space.
            const float d[3] = {light_f(l, kLtDirection), light_f(l, kLtDirection + 4), light_f(l, kLtDirection + 8)};
            float e[3];
            for (int c = 0; c < 3; ++c) e[c] = d[0] * view[c] + d[1] * view[4 + c] + d[2] * view[8 + c];
            const float len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            w.method(b + 0x34, 3);
            for (float c : e) w.f32(len > 0.0f ? -c / len : 0.0f);
            mask |= 1u << (2 * gpu);
        } else {
            const float p[3] = {light_f(l, kLtPosition), light_f(l, kLtPosition + 4), light_f(l, kLtPosition + 8)};
            w.method(b + 0x5C, 3);
            for (int c = 0; c < 3; ++c) w.f32(p[0] * view[c] + p[1] * view[4 + c] + p[2] * view[8 + c] + view[12 + c]);
            w.method(b + 0x68, 3);
            for (int c = 0; c < 3; ++c) w.f32(light_f(l, kLtAttenuation + 4 * c));
            mask |= (type == kLightSpot ? 3u : 2u) << (2 * gpu);
        }
        ++gpu;
    }
    w.one(0x03BC, mask);
}

// Fog from states 83-87: linear fog is 1 at the start distance and 0 at the end.
void push_fog_group(PbWriter& w) {
    for (uint32_t i = 0; i < 5; ++i) draw_state().sent_fog_states[i] = render_state(kRsFogEnable + i);
    const uint32_t mode = render_state(kRsFogTableMode);
    const bool on = render_state(kRsFogEnable) && mode >= 1 && mode <= 3;
    w.one(0x02A4, on ? 1 : 0);
    if (!on) return;
    float p0 = 1.5f, p1 = 0.0f;
    const float density = f32_from_bits(render_state(kRsFogDensity));
    uint32_t gpu_mode = kFogLinear;
    if (mode == 3) {
        const float start = f32_from_bits(render_state(kRsFogStart)), end = f32_from_bits(render_state(kRsFogEnd));
        const float range = end != start ? end - start : 1.0f;
        p1 = -1.0f / range;
        p0 = 1.0f + end / range;
    } else if (mode == 1) {
        gpu_mode = kFogExp;
        p1 = -density * static_cast<float>(M_LOG2E) / 16.0f;
    } else {
        gpu_mode = kFogExp2;
        p1 = density * std::sqrt(static_cast<float>(M_LOG2E) / 32.0f);
    }
    w.one(0x029C, gpu_mode);
    w.method(0x09C0, 2);
    w.f32(p0);
    w.f32(p1);
}

void viewport_changed() { mark_dirty(kDirtyTransform); }

}  // namespace guest::gfx

using namespace guest::gfx;

// (number, matrix): 0 view, 1 projection, 2-5 texture stages 0-3, 6 world; the 64 bytes are
// copied. Texture-stage matrices are kept; the fixed stages use their coordinates as given.
GUEST_FUNCTION(GfxSetTransform, 0x1EC400) {
    const uint32_t n = stack_arg32(0);
    const GuestVa m = stack_arg32(1);
    if (n < kTransforms && m) {
        for (uint32_t i = 0; i < 16; ++i) draw_state().transform[n][i] = loadf32(m + 4 * i);
        // The view moves the lights into eye space too.
        mark_dirty(kDirtyTransform | (n == kTransformView ? kDirtyLights : 0));
    }
    cpu.eax = kOk;
    ret(8);
}

// (index, 104-byte description): kept; lights reach the GPU when enabled, at the next draw.
GUEST_FUNCTION(GfxSetLight, 0x1EE130) {
    const uint32_t i = stack_arg32(0);
    const GuestVa desc = stack_arg32(1);
    cpu.eax = kErrInvalidCall;
    if (i < kLightSlots && desc) {
        for (uint32_t k = 0; k < kLightBytes; ++k) draw_state().light[i][k] = load8(desc + k);
        mark_dirty(kDirtyLights);
        cpu.eax = kOk;
    }
    ret(8);
}

// (index, 1 or 0). At most eight lights are on at once: later ones are left out.
GUEST_FUNCTION(GfxLightEnable, 0x1EE310) {
    const uint32_t i = stack_arg32(0);
    cpu.eax = kErrInvalidCall;
    if (i < kLightSlots) {
        uint32_t& on = draw_state().light_on;
        on = stack_arg32(1) ? on | 1u << i : on & ~(1u << i);
        mark_dirty(kDirtyLights);
        cpu.eax = kOk;
    }
    ret(8);
}

// (material: diffuse, ambient, specular, emissive as four floats each, power).
GUEST_FUNCTION(GfxSetMaterial, 0xFE100824) {
    const GuestVa m = stack_arg32(0);
    if (m) {
        for (uint32_t i = 0; i < kMaterialFloats; ++i) draw_state().material[i] = loadf32(m + 4 * i);
        mark_dirty(kDirtyLights);
    }
    cpu.eax = kOk;
    ret(4);
}
