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

// Light kinds: 1 is a point light, which is what a light of neither other kind is drawn as.
constexpr uint32_t kLightSpot = 2, kLightDirectional = 3;
// Fields of a light description.
constexpr uint32_t kLtType = 0, kLtDiffuse = 4, kLtAmbient = 36, kLtPosition = 52, kLtDirection = 64, kLtRange = 76,
                   kLtFalloff = 80, kLtAttenuation = 84, kLtTheta = 96, kLtPhi = 100;
// Material: diffuse, ambient, specular, emissive (four floats each), power.
constexpr uint32_t kMatDiffuse = 0, kMatAmbient = 4, kMatEmissive = 12;

constexpr uint32_t kFogLinear = 0x2601, kFogExp = 0x800, kFogExp2 = 0x801;

// Material sources: 1 the vertex's diffuse colour (the one the GPU's colour material takes).
constexpr uint32_t kSourceDiffuse = 1;

void mul(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = s;
        }
}

void push_transposed(GroupWords& w, uint32_t method, const float* m) {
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

// A direction of the title's row-vector world in eye space (the view's rotation), unit length.
void eye_direction(const float* view, const float d[3], float out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = d[0] * view[c] + d[1] * view[4 + c] + d[2] * view[8 + c];
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (int c = 0; c < 3; ++c) out[c] = len > 0.0f ? out[c] / len : 0.0f;
}

// Where a material colour comes from: the vertex's diffuse colour only while colour vertex is on
// and the format carries one; else the material.
bool from_vertex(uint32_t source_state) {
    return render_state(kRsColourVertex) && draw_state().layout.has_diffuse && render_state(source_state) == kSourceDiffuse;
}

}  // namespace

void build_viewport_constants(GroupWords& w) {
    const Viewport& v = device().viewport;
    const float half_w = 0.5f * static_cast<float>(v.width), half_h = 0.5f * static_cast<float>(v.height);
    const float zmax = depth_format_max_of_target();
    const float offset[4] = {static_cast<float>(v.x) + half_w, static_cast<float>(v.y) + half_h, v.min_z * zmax, 0.0f};
    const float scale[4] = {half_w, -half_h, (v.max_z - v.min_z) * zmax, 0.0f};
    note_own_constant(59, offset);
    note_own_constant(58, scale);
    // While programs own every constant they stay kept for the return to constant mode 0.
    if (draw_state().constant_mode != 0) return;
    w.method(0x0A20, 4);
    for (float f : offset) w.f32(f);
    w.method(0x0AF0, 4);
    for (float f : scale) w.f32(f);
}

// Composite = world x view x projection x viewport scale; the viewport offset is constant 59.
// A pre-transformed format passes its positions through: identity with the depth range, no
// offset.
void build_transform_group(GroupWords& w) {
    DrawState& g = draw_state();
    const Viewport& v = device().viewport;
    if (g.layout.pretransformed && !g.program_selected) {
        build_viewport_constants(w);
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
    build_viewport_constants(w);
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
// alpha and emission, and where the material colours come from. A material colour taken from
// the material is folded into the lights' and the scene's colours; one taken from the vertex
// is the GPU's colour material.
void build_lighting_group(GroupWords& w) {
    DrawState& g = draw_state();
    const float* view = g.transform[kTransformView];
    const float* mat = g.material;
    const bool emissive_vertex = from_vertex(kRsEmissiveSource), ambient_vertex = from_vertex(kRsAmbientSource),
               diffuse_vertex = from_vertex(kRsDiffuseSource);
    w.one(0x0314, render_state(kRsLighting) ? 1 : 0);
    w.one(0x0298, (emissive_vertex ? 1u : 0u) | (ambient_vertex ? 1u << 2 : 0u) | (diffuse_vertex ? 1u << 4 : 0u));
    const uint32_t ambient = render_state(kRsAmbient);
    const float scene[3] = {((ambient >> 16) & 0xFF) / 255.0f, ((ambient >> 8) & 0xFF) / 255.0f, (ambient & 0xFF) / 255.0f};
    w.method(0x0A10, 3);
    for (int c = 0; c < 3; ++c) w.f32(scene[c] * (ambient_vertex ? 1.0f : mat[kMatAmbient + c]));
    w.method(0x03A8, 3);
    for (int c = 0; c < 3; ++c) w.f32(mat[kMatEmissive + c]);
    w.one(0x03B4, f32_bits(clamp_unit(mat[kMatDiffuse + 3])));
    uint32_t mask = 0, gpu = 0;
    for (uint32_t i = 0; i < kLightSlots && gpu < kGpuLights; ++i) {
        if (!(g.light_on >> i & 1)) continue;
        const uint8_t* l = g.light[i];
        const uint32_t type = light_type(l);
        const uint32_t b = 0x1000 + 0x80 * gpu;
        w.method(b + 0x00, 6);
        for (int c = 0; c < 3; ++c) w.f32(light_f(l, kLtAmbient + 4 * c) * (ambient_vertex ? 1.0f : mat[kMatAmbient + c]));
        for (int c = 0; c < 3; ++c) w.f32(light_f(l, kLtDiffuse + 4 * c) * (diffuse_vertex ? 1.0f : mat[kMatDiffuse + c]));
        w.one(b + 0x24, f32_bits(light_f(l, kLtRange)));
        const float d[3] = {light_f(l, kLtDirection), light_f(l, kLtDirection + 4), light_f(l, kLtDirection + 8)};
        float e[3];
        eye_direction(view, d, e);
        if (type == kLightDirectional) {
            // Towards the light, in eye space.
            w.method(b + 0x34, 3);
            for (float c : e) w.f32(-c);
            mask |= 1u << (2 * gpu);
        } else {
            const float p[3] = {light_f(l, kLtPosition), light_f(l, kLtPosition + 4), light_f(l, kLtPosition + 8)};
            w.method(b + 0x5C, 3);
            for (int c = 0; c < 3; ++c) w.f32(p[0] * view[c] + p[1] * view[4 + c] + p[2] * view[8 + c] + view[12 + c]);
            w.method(b + 0x68, 3);
            for (int c = 0; c < 3; ++c) w.f32(light_f(l, kLtAttenuation + 4 * c));
            if (type == kLightSpot) {
                // The cone: full inside the inner angle (theta), nothing outside the outer one
                // (phi), between them ((cos - cos outer) / (cos inner - cos outer)) to the falloff.
                const float inner = std::cos(0.5f * light_f(l, kLtTheta)), outer = std::cos(0.5f * light_f(l, kLtPhi));
                w.method(b + 0x40, 3);
                w.f32(outer);
                w.f32(inner > outer ? 1.0f / (inner - outer) : INFINITY);
                w.f32(light_f(l, kLtFalloff));
                w.method(b + 0x4C, 3);
                for (float c : e) w.f32(c);
            }
            mask |= (type == kLightSpot ? 3u : 2u) << (2 * gpu);
        }
        ++gpu;
    }
    w.one(0x03BC, mask);
}

// Fog from states 83-87: linear fog is 1 at the start distance and 0 at the end.
void build_fog_group(GroupWords& w) {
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

// Points from states 107-114: sprites, scaling, the size in eighths of a pixel, and the
// parameters (scale A, B, C, smallest and largest size, the viewport height sizes scale to).
void build_point_group(GroupWords& w) {
    auto f = [](uint32_t n) { return f32_from_bits(render_state(n)); };
    w.one(0x031C, render_state(kRsPointSprite) ? 1 : 0);
    w.one(0x0318, render_state(kRsPointScale) ? 1 : 0);
    const float size = f(kRsPointSize);
    const float eighths = size * 8.0f;
    w.one(0x043C, !(eighths > 0.0f) ? 0 : eighths > 4095.0f ? 4095 : static_cast<uint32_t>(eighths + 0.5f));
    w.method(0x0A30, 8);
    w.f32(f(kRsPointScaleA));
    w.f32(f(kRsPointScaleB));
    w.f32(f(kRsPointScaleC));
    w.f32(f(kRsPointSizeMin));
    w.f32(f(kRsPointSizeMax));
    w.f32(static_cast<float>(device().viewport.height));
    w.f32(0.0f);
    w.f32(0.0f);
}

// Texture coordinates of the fixed function, per stage: generated from the eye-space normal,
// position or reflection vector as the coordinate index asks, then through the stage's matrix
// as its transform flags ask. The title's matrices take coordinates as rows with the first
// missing component 1 (a set of n components, or a generated vector of 3); the GPU's matrix
// takes them as a column with missing components (0, 0, 0, 1), so the title's row n goes to
// the GPU's column 3. Without projection the fourth output is 1; with it, the last counted
// output divides.
void build_coordinate_group(GroupWords& w) {
    constexpr uint32_t kEyeLinear = 0x2400, kNormalMap = 0x8511, kReflectionMap = 0x8512;
    const DrawState& g = draw_state();
    const bool fixed = !g.program_selected;
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t index = stage_state(s, kTssTexCoordIndex), flags = stage_state(s, kTssTransformFlags);
        const uint32_t kind = fixed ? index >> 16 : 0;
        uint32_t gen[4] = {0, 0, 0, 0};
        if (kind == 1) gen[0] = gen[1] = gen[2] = kNormalMap, gen[3] = kEyeLinear;
        else if (kind == 2) gen[0] = gen[1] = gen[2] = gen[3] = kEyeLinear;
        else if (kind == 3) gen[0] = gen[1] = gen[2] = kReflectionMap, gen[3] = kEyeLinear;
        w.method(0x03C0 + 16 * s, 4);
        for (uint32_t c : gen) w.word(c);
        const uint32_t count = flags & 0xFF;
        const bool on = fixed && count >= 1 && count <= 4;
        w.one(0x0420 + 4 * s, on ? 1 : 0);
        if (!on) continue;
        // Components of the input: generated vectors have 3, a set what its array holds.
        uint32_t n = 3;
        if (!kind) {
            const uint32_t set = index & 0xFFFF;
            const uint32_t format = g.layout.format[9 + (set < 4 ? set : s)];
            n = (format >> 4) & 0xF;
            if (n < 1 || n > 4) n = 2;
        }
        const float* m = g.transform[2 + s];  // rows: the title's row i times the matrix
        // GPU column c takes the title's row: c < n its own, 3 the padding row n, others none.
        float gpu[4][4] = {};
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t row = 4;
                if (c < n && c < 4) row = c;
                else if (c == 3 && n < 4) row = n;
                gpu[r][c] = row < 4 ? m[4 * row + r] : 0.0f;
            }
        const bool projected = (flags & 0x100) != 0;
        if (projected) {
            for (uint32_t c = 0; c < 4; ++c) gpu[3][c] = gpu[count - 1][c];
        } else {
            for (uint32_t c = 0; c < 4; ++c) gpu[3][c] = c == 3 ? 1.0f : 0.0f;
        }
        w.method(0x06C0 + 64 * s, 16);
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c) w.f32(gpu[r][c]);
    }
}

void viewport_changed() { mark_dirty(kDirtyTransform); }

}  // namespace guest::gfx

using namespace guest::gfx;

// (number, matrix): 0 view, 1 projection, 2-5 texture stages 0-3, 6 world; the 64 bytes are
// copied.
GUEST_FUNCTION(GfxSetTransform, 0x1EC400) {
    const uint32_t n = stack_arg32(0);
    const GuestVa m = stack_arg32(1);
    if (n < kTransforms && m) {
        for (uint32_t i = 0; i < 16; ++i) draw_state().transform[n][i] = loadf32(m + 4 * i);
        // The view moves the lights into eye space too; the stages' matrices are their own group.
        if (n >= 2 && n <= 5) mark_dirty(kDirtyCoordinates);
        else mark_dirty(kDirtyTransform | (n == kTransformView ? kDirtyLights : 0));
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
