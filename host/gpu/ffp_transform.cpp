// Fixed-function transform, lighting and fog on the CPU.
#include "host/gpu/ffp_transform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/gpu/gpu_config.h"
#include "host/gpu/nv2a_draw.h"

namespace {
// The shadow holds raw method words, so the bits are reinterpreted, not converted: 0x3F800000
// reads as 1.0.
float shadow_f(uint32_t method) { return f32_from_bits(nv2a_shadow(method)); }

float dot4(const float* row, const Float4& p) { return row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3] * p.w; }

struct ModelView {
    float m[16];
};
// Gathers the matrix afresh from the shadow at each call, row by row: m[3], m[7] and m[11] are the
// translation.
ModelView model_view() {
    ModelView mv;
    for (uint32_t i = 0; i < 16; ++i) mv.m[i] = shadow_f(0x0480 + 4 * i);
    return mv;
}

// Each light's methods fill a block of 0x80 bytes, so light 3 starts at 0x1180.
uint32_t light_base(uint32_t i) { return 0x1000 + 0x80 * i; }

// Colour material (0x0298): where the emissive (bits 0-1), ambient (2-3) and diffuse (4-5)
// reflectances come from: 1 the vertex's diffuse colour, anything else the material (folded
// into the light colours the methods hold; the emission at 0x03A8). The scene's ambient colour
// is taken as it stands.
constexpr uint32_t kFromVertex = 1;

float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Eye-space position and normal of a vertex through the model-view matrix (the normal by its
// rotation part), the normal scaled to unit length when `normalise` says so.
struct EyeVertex {
    float e[3], n[3];
    // While this is false n is all zero, but e holds the position all the same.
    bool have_normal;
};
// The position is taken with w as 1: the translation is added whole and p.w is not read, unlike in
// the composite transform.
EyeVertex eye_vertex(uint32_t index, const Float4& p, bool normalise) {
    const Nv2aMethodState& s = nv2a_state();
    const ModelView mv = model_view();
    const float* m = mv.m;
    EyeVertex v{{m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                 m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]},
                {0, 0, 0},
                false};
    Float4 nrm;
    if (!s.arrays[2].size || !fetch_attr(s.arrays[2], index, &nrm)) return v;
    v.have_normal = true;
    v.n[0] = m[0] * nrm.x + m[1] * nrm.y + m[2] * nrm.z;
    v.n[1] = m[4] * nrm.x + m[5] * nrm.y + m[6] * nrm.z;
    v.n[2] = m[8] * nrm.x + m[9] * nrm.y + m[10] * nrm.z;
    if (normalise) {
        const float len = length3(v.n);
        // A normal of almost no length is left as it is, since dividing by it would give
        // infinities or NaNs.
        if (len > 1e-8f)
            for (float& c : v.n) c /= len;
    }
    return v;
}

// Lighting for a vertex whose position has already been fetched.
int light_with_position(uint32_t index, const Float4& p, float out[4]) {
    const Nv2aMethodState& s = nv2a_state();
    // Returning 0 here or below leaves out unwritten, which ffp_transform_vertex relies on to keep
    // its default colour.
    if (!nv2a_shadow(0x0314) || !s.arrays[2].size) return 0;
    // Lighting takes every normal by its direction alone.
    EyeVertex ev = eye_vertex(index, p, true);
    if (!ev.have_normal) return 0;
    Float4 vc;
    const bool have_colour = fetch_attr(nv2a_diffuse_array(), index, &vc) != 0;
    const float* e = ev.e;
    float* n = ev.n;
    // The eye is the origin of this space, so a positive dot product means the normal points away
    // from it. With e = (0, 0, 5) and n = (0, 0, 1) it is 5, and n becomes (0, 0, -1).
    if (ffp_flip_normals() && n[0] * e[0] + n[1] * e[1] + n[2] * e[2] > 0.0f) {
        for (int c = 0; c < 3; ++c) n[c] = -n[c];
    }

    const uint32_t material = nv2a_shadow(0x0298);
    // Without a fetched vertex colour the three selections fall back to the material, whatever
    // 0x0298 asks for.
    const bool emissive_from_vertex = have_colour && (material & 3) == kFromVertex;
    const bool ambient_from_vertex = have_colour && ((material >> 2) & 3) == kFromVertex;
    const bool diffuse_from_vertex = have_colour && ((material >> 4) & 3) == kFromVertex;
    const float vcol[3] = {vc.x, vc.y, vc.z};
    // The sum starts from emission plus scene ambient and gathers the lights unclamped; clamping
    // waits until the end, so the order of the lights does not cut anything off.
    float sum[3];
    for (int c = 0; c < 3; ++c) {
        const float scene = shadow_f(0x0A10 + 4 * c);
        sum[c] = (emissive_from_vertex ? vcol[c] : shadow_f(0x03A8 + 4 * c)) + scene;
    }
    const uint32_t mask = nv2a_shadow(0x03BC);
    for (uint32_t i = 0; i < 8; ++i) {
        // Two bits per light: a mask of 0x9 gives light 0 mode 1 and light 1 mode 2, and leaves
        // the others off.
        const uint32_t mode = (mask >> (2 * i)) & 3;
        if (!mode) continue;
        const uint32_t b = light_base(i);
        float L[3];
        float factor = 1.0f;
        if (mode == 1) {
            // A light of mode 1 has a direction only, used at the length it was stored with, and
            // keeps factor at 1: no range and no attenuation.
            L[0] = shadow_f(b + 0x34);
            L[1] = shadow_f(b + 0x38);
            L[2] = shadow_f(b + 0x3C);
        } else {  // local, and spot lit as a local light (its cone is not applied)
            const float D[3] = {shadow_f(b + 0x5C) - e[0], shadow_f(b + 0x60) - e[1], shadow_f(b + 0x64) - e[2]};
            const float d = length3(D);
            const float range = shadow_f(b + 0x24);
            // Past its range a light adds nothing, its ambient part included; a range of zero or
            // less sets no limit.
            if (range > 0.0f && d > range) continue;
            for (int c = 0; c < 3; ++c) L[c] = d <= 1e-8f ? D[c] : D[c] / d;
            // Constant, linear and quadratic attenuation: with 1, 0.5 and 0.25 at distance 2 the
            // sum is 3 and the factor 1/3. A sum of about zero or below leaves the light at full
            // strength.
            const float a = shadow_f(b + 0x68) + shadow_f(b + 0x6C) * d + shadow_f(b + 0x70) * d * d;
            factor = a > 1e-8f ? 1.0f / a : 1.0f;
        }
        // A surface turned away from the light gets no diffuse part; without the lower bound it
        // would take light out of the sum.
        const float ndl = std::fmax(0.0f, n[0] * L[0] + n[1] * L[1] + n[2] * L[2]);
        for (int c = 0; c < 3; ++c) {
            float amb = shadow_f(b + 4 * c), dif = shadow_f(b + 0x0C + 4 * c);
            if (ambient_from_vertex) amb *= vcol[c];
            if (diffuse_from_vertex) dif *= vcol[c];
            sum[c] += (dif * ndl + amb) * factor;
        }
    }
    // Alpha comes from the same source as the diffuse reflectance, and no light changes it.
    const float alpha = diffuse_from_vertex ? vc.w : shadow_f(0x03B4);
    out[0] = clamp01(sum[0]);
    out[1] = clamp01(sum[1]);
    out[2] = clamp01(sum[2]);
    out[3] = clamp01(alpha);
    return 1;
}

// Texture-coordinate generation (0x03C0 + 16 stage + 4 component, OpenGL numbering): 0x2400
// the eye-space position, 0x2401 the object-space one, 0x8511 the eye-space normal, 0x8512 the
// reflection of the eye direction about it; 0 passes the fetched coordinate on.
constexpr uint32_t kTexgenEyeLinear = 0x2400, kTexgenObjectLinear = 0x2401, kTexgenNormalMap = 0x8511,
                   kTexgenReflectionMap = 0x8512;

// True when at least one of the stage's four components has a generation mode other than 0.
bool stage_generates(uint32_t stage) {
    const uint32_t b = 0x03C0 + 16 * stage;
    return nv2a_shadow(b) | nv2a_shadow(b + 4) | nv2a_shadow(b + 8) | nv2a_shadow(b + 12);
}

// The coordinates of stage `stage` after generation and its texture matrix (0x0420 + 4 stage
// enables the matrix at 0x06C0 + 64 stage, rows dotted with the coordinate).
void stage_coordinates(uint32_t stage, const Float4& p, const EyeVertex* ev, float t[4]) {
    // ev is null when no stage generates. When another stage does, this one still comes through
    // here, and its modes of 0 leave t as fetched.
    if (ev) {
        float reflect[3] = {0, 0, 0};
        const uint32_t b = 0x03C0 + 16 * stage;
        for (uint32_t c = 0; c < 4; ++c) {
            const float obj[4] = {p.x, p.y, p.z, p.w};
            switch (nv2a_shadow(b + 4 * c)) {
            case kTexgenEyeLinear: t[c] = c < 3 ? ev->e[c] : 1.0f; break;
            case kTexgenObjectLinear: t[c] = obj[c]; break;
            case kTexgenNormalMap: t[c] = c < 3 ? ev->n[c] : 1.0f; break;
            case kTexgenReflectionMap:
                if (c == 0) {
                    float u[3] = {ev->e[0], ev->e[1], ev->e[2]};
                    const float len = length3(u);
                    if (len > 1e-8f)
                        for (float& k : u) k /= len;
                    const float d = 2.0f * (ev->n[0] * u[0] + ev->n[1] * u[1] + ev->n[2] * u[2]);
                    // Reflection is u - 2(n.u)n, which holds for a unit normal: u = (0, 0, 1) and
                    // n = (0, 0, -1) give d = -2 and the result (0, 0, -1).
                    for (int k = 0; k < 3; ++k) reflect[k] = u[k] - d * ev->n[k];
                }
                t[c] = c < 3 ? reflect[c] : 1.0f;
                break;
            default: break;
            }
        }
    }
    if (!nv2a_shadow(0x0420 + 4 * stage)) return;
    // Every row needs the coordinate as it came in, while t is overwritten one component at a
    // time.
    const float in[4] = {t[0], t[1], t[2], t[3]};
    const uint32_t m = 0x06C0 + 64 * stage;
    for (uint32_t r = 0; r < 4; ++r) {
        float v = 0.0f;
        for (uint32_t c = 0; c < 4; ++c) v += shadow_f(m + 16 * r + 4 * c) * in[c];
        t[r] = v;
    }
}
}  // namespace

bool ffp_stage_coordinates_changed() {
    for (uint32_t k = 0; k < 4; ++k)
        if (stage_generates(k) || nv2a_shadow(0x0420 + 4 * k)) return true;
    return false;
}

bool ffp_flip_normals() {
    return gpu_config().ffp_flip_normals;
}

int ffp_light_vertex(uint32_t index, float out[4]) {
    Float4 p;
    // Tested before the position is fetched, to spare the fetch when lighting cannot apply.
    if (!nv2a_shadow(0x0314) || !nv2a_state().arrays[2].size) return 0;
    if (!fetch_attr(nv2a_state().arrays[0], index, &p)) return 0;
    return light_with_position(index, p, out);
}

// Both failing returns come before the first write, so out and eye_distance are then untouched.
int ffp_transform_vertex(uint32_t index, TransformedVertex* out, float* eye_distance) {
    const Nv2aMethodState& s = nv2a_state();
    Float4 p;
    if (!fetch_attr(s.arrays[0], index, &p)) return 0;
    const float* M = s.composite;
    float w = dot4(M + 12, p);
    // A NaN w must fail before the near-zero test, which it would slip through.
    if (std::isnan(w)) return 0;
    // Keeps the divisor off zero without changing its side: -0.0 becomes -1e-6, so the quotients
    // keep the sign a tiny w would give them.
    if (std::fabs(w) <= 1e-6f) w = std::signbit(w) ? -1e-6f : 1e-6f;
    const float* c59 = reinterpret_cast<const float*>(s.constants[59]);
    float* f = out->f;
    std::memset(f, 0, sizeof(out->f));
    // The offset is added after the divide and the anti-aliasing scale comes last: x = 200, w = 2,
    // offset 0.5 and scale 2 give 201. Depth takes the offset but no scale.
    f[0] = (dot4(M, p) / w + c59[0]) * s.aa_x;
    f[1] = (dot4(M + 4, p) / w + c59[1]) * s.aa_y;
    f[2] = dot4(M + 8, p) / w + c59[2];
    f[3] = w;

    float col[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Lighting has the first say, the vertex's own diffuse colour the second, and white remains
    // when neither is there.
    if (!light_with_position(index, p, col)) {
        Float4 d;
        if (fetch_attr(nv2a_diffuse_array(), index, &d)) {
            col[0] = d.x;
            col[1] = d.y;
            col[2] = d.z;
            col[3] = d.w;
        }
    }
    for (int c = 0; c < 4; ++c) f[tv::kDiffuse + c] = clamp01(col[c]);

    if (eye_distance) *eye_distance = 0.0f;
    if (eye_distance && nv2a_shadow(0x0318)) {  // scaled points measure their eye distance
        const ModelView mv = model_view();
        const float* m = mv.m;
        const float e[3] = {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
        *eye_distance = length3(e);
    }
    // The first entry is never read: stage 0 takes the array texcoord_attr_find() picks.
    static const uint32_t kCoordArrays[4] = {9, 10, 11, 12};
    EyeVertex ev;
    bool generates = false;
    for (uint32_t k = 0; k < 4 && !generates; ++k) generates = stage_generates(k);
    // Worked out once for all four stages, and only when one generates. Here 0x03A4 decides
    // whether the normal is scaled, where lighting always scales it.
    if (generates) ev = eye_vertex(index, p, nv2a_shadow(0x03A4) != 0);
    for (uint32_t k = 0; k < 4; ++k) {
        Float4 t;
        fetch_attr(s.arrays[k ? kCoordArrays[k] : texcoord_attr_find()], index, &t);
        float c[4] = {t.x, t.y, t.z, t.w};
        stage_coordinates(k, p, generates ? &ev : nullptr, c);
        std::memcpy(f + tv::kTex + 4 * k, c, 16);
    }
    return 1;
}

float fog_factor(float f) {
    const Nv2aMethodState& s = nv2a_state();
    if (!s.fog_enable) return 1.0f;
    const float p0 = s.fog_param0, p1 = s.fog_param1;
    float r;
    switch (s.fog_mode) {
    // With p1 = -0.0625, f = 1 and p0 = 1.5 this is exp2(-1) + 1.5 - 1.5 = 0.5.
    case 0x800: case 0x802: r = std::exp2(p1 * f * 16.0f) + p0 - 1.5f; break;
    case 0x801: case 0x803: r = std::exp2(-f * f * p1 * p1 * 32.0f) + p0 - 1.5f; break;
    // Linear: p1 = -0.01, f = 50 and p0 = 2 give 0.5.
    default: r = p1 * f + p0 - 1.0f; break;
    }
    // Must precede the clamp: in these modes -0.3 becomes 0.3, in the others 0.
    if (s.fog_mode == 0x802 || s.fog_mode == 0x803 || s.fog_mode == 0x804) r = std::fabs(r);
    // NaN fails both comparisons below and would get through the clamp.
    if (std::isnan(r)) return 1.0f;
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

void ffp_gpu_constants(uint32_t out[kFfpConstantWords], uint32_t diffuse_attr, uint32_t texcoord_attr) {
    const Nv2aMethodState& s = nv2a_state();
    // Words not written below must read as zero: a light that is off is known by its mode word
    // staying 0.
    std::memset(out, 0, kFfpConstantWords * 4);
    auto put = [&](uint32_t word, float v) { std::memcpy(&out[word], &v, 4); };
    for (uint32_t i = 0; i < 16; ++i) put(i, s.composite[i]);
    for (uint32_t i = 0; i < 3; ++i) out[16 + i] = s.constants[59][i];
    const bool lit = nv2a_shadow(0x0314) && s.arrays[2].size;
    const uint32_t material = nv2a_shadow(0x0298);
    // Bit 2 says a diffuse array exists: without one the body colours white, as the CPU does.
    const VertexArray& diffuse = nv2a_diffuse_array();
    const bool have_colour = diffuse.size && diffuse.stride;
    // Lit, with a diffuse array at attribute 3, coordinates at 9 and a material word of 0, this
    // packs to 0x9305.
    out[20] = (lit ? 1u : 0u) | (ffp_flip_normals() ? 2u : 0u) | (have_colour ? 4u : 0u) |
              ((diffuse_attr & 0xF) << 8) | ((texcoord_attr & 0xF) << 12) | (((material >> 2) & 0xF) << 16) |
              ((material & 3) << 20);
    for (uint32_t i = 0; i < 3; ++i) out[21 + i] = nv2a_shadow(0x0A10 + 4 * i);
    if (!lit) return;
    for (uint32_t i = 0; i < 16; ++i) out[24 + i] = nv2a_shadow(0x0480 + 4 * i);
    const uint32_t mask = nv2a_shadow(0x03BC);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t mode = (mask >> (2 * i)) & 3;
        if (!mode) continue;
        // Sixteen words per light from word 40: light 7 starts at 152 and ends at 167, just before
        // the material words.
        const uint32_t b = light_base(i), w = 40 + 16 * i;
        for (uint32_t c = 0; c < 3; ++c) out[w + c] = nv2a_shadow(b + 4 * c);
        put(w + 3, static_cast<float>(mode));
        for (uint32_t c = 0; c < 3; ++c) out[w + 4 + c] = nv2a_shadow(b + 0x0C + 4 * c);
        out[w + 7] = nv2a_shadow(b + 0x24);
        // The same three words carry a direction for mode 1 and a position otherwise, so they mean
        // nothing without the mode at w + 3.
        const uint32_t pos = mode == 1 ? b + 0x34 : b + 0x5C;
        for (uint32_t c = 0; c < 3; ++c) out[w + 8 + c] = nv2a_shadow(pos + 4 * c);
        for (uint32_t c = 0; c < 3; ++c) out[w + 11 + c] = nv2a_shadow(b + 0x68 + 4 * c);
    }
    out[168] = nv2a_shadow(0x03B4);
    for (uint32_t c = 0; c < 3; ++c) out[169 + c] = nv2a_shadow(0x03A8 + 4 * c);
}
