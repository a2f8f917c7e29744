// Fixed-function transform, lighting and fog on the CPU.
#include "host/gpu/ffp_transform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/gpu/nv2a_draw.h"

namespace {
float shadow_f(uint32_t method) { return f32_from_bits(nv2a_shadow(method)); }

float dot4(const float* row, const Float4& p) { return row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3] * p.w; }

struct ModelView {
    float m[16];
};
ModelView model_view() {
    ModelView mv;
    for (uint32_t i = 0; i < 16; ++i) mv.m[i] = shadow_f(0x0480 + 4 * i);
    return mv;
}

uint32_t light_base(uint32_t i) { return 0x1000 + 0x80 * i; }

// Lighting for a vertex whose position has already been fetched.
int light_with_position(uint32_t index, const Float4& p, float out[4]) {
    const Nv2aMethodState& s = nv2a_state();
    if (!nv2a_shadow(0x0314) || !s.arrays[2].size) return 0;
    Float4 nrm;
    if (!fetch_attr(s.arrays[2], index, &nrm)) return 0;
    Float4 vc;
    const bool have_colour = fetch_attr(nv2a_diffuse_array(), index, &vc) != 0;

    const ModelView mv = model_view();
    const float* m = mv.m;
    const float e[3] = {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                        m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
    float n[3] = {m[0] * nrm.x + m[1] * nrm.y + m[2] * nrm.z, m[4] * nrm.x + m[5] * nrm.y + m[6] * nrm.z,
                  m[8] * nrm.x + m[9] * nrm.y + m[10] * nrm.z};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 1e-8f) {
        for (float& c : n) c /= len;
    }
    if (ffp_flip_normals() && n[0] * e[0] + n[1] * e[1] + n[2] * e[2] > 0.0f) {
        for (float& c : n) c = -c;
    }

    const uint32_t material = nv2a_shadow(0x0298);
    const bool ambient_from_vertex = have_colour && ((material >> 2) & 3) == 1;
    const bool diffuse_from_vertex = have_colour && ((material >> 4) & 3) == 1;
    const float vcol[3] = {vc.x, vc.y, vc.z};
    float sum[3] = {shadow_f(0x0A10), shadow_f(0x0A14), shadow_f(0x0A18)};
    const uint32_t mask = nv2a_shadow(0x03BC);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t mode = (mask >> (2 * i)) & 3;
        if (!mode) continue;
        const uint32_t b = light_base(i);
        float L[3];
        float factor = 1.0f;
        if (mode == 1) {
            L[0] = shadow_f(b + 0x34);
            L[1] = shadow_f(b + 0x38);
            L[2] = shadow_f(b + 0x3C);
        } else {
            // Spot lights are lit like local lights, without a cone.
            const float D[3] = {shadow_f(b + 0x5C) - e[0], shadow_f(b + 0x60) - e[1], shadow_f(b + 0x64) - e[2]};
            const float d = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
            const float range = shadow_f(b + 0x24);
            if (range > 0.0f && d > range) continue;
            for (int c = 0; c < 3; ++c) L[c] = d <= 1e-8f ? D[c] : D[c] / d;
            const float a = shadow_f(b + 0x68) + shadow_f(b + 0x6C) * d + shadow_f(b + 0x70) * d * d;
            factor = a > 1e-8f ? 1.0f / a : 1.0f;
        }
        const float ndl = std::fmax(0.0f, n[0] * L[0] + n[1] * L[1] + n[2] * L[2]);
        for (int c = 0; c < 3; ++c) {
            float amb = shadow_f(b + 4 * c), dif = shadow_f(b + 0x0C + 4 * c);
            if (ambient_from_vertex) amb *= vcol[c];
            if (diffuse_from_vertex) dif *= vcol[c];
            sum[c] += (dif * ndl + amb) * factor;
        }
    }
    const float alpha = diffuse_from_vertex ? vc.w : shadow_f(0x03B4);
    out[0] = clamp01(sum[0]);
    out[1] = clamp01(sum[1]);
    out[2] = clamp01(sum[2]);
    out[3] = clamp01(alpha);
    return 1;
}
}  // namespace

bool ffp_flip_normals() {
    static const bool on = std::getenv("ZUZAZE_FFP_FLIP_NORMALS") != nullptr;
    return on;
}

int ffp_light_vertex(uint32_t index, float out[4]) {
    Float4 p;
    if (!nv2a_shadow(0x0314) || !nv2a_state().arrays[2].size) return 0;
    if (!fetch_attr(nv2a_state().arrays[0], index, &p)) return 0;
    return light_with_position(index, p, out);
}

int ffp_transform_vertex(uint32_t index, TransformedVertex* out) {
    const Nv2aMethodState& s = nv2a_state();
    Float4 p;
    if (!fetch_attr(s.arrays[0], index, &p)) return 0;
    const float* M = s.composite;
    float w = dot4(M + 12, p);
    // A NaN w must fail before the near-zero test, which it would slip through.
    if (std::isnan(w)) return 0;
    if (std::fabs(w) <= 1e-6f) w = std::signbit(w) ? -1e-6f : 1e-6f;
    const float* c59 = reinterpret_cast<const float*>(s.constants[59]);
    float* f = out->f;
    std::memset(f, 0, sizeof(out->f));
    f[0] = (dot4(M, p) / w + c59[0]) * s.aa_x;
    f[1] = (dot4(M + 4, p) / w + c59[1]) * s.aa_y;
    f[2] = dot4(M + 8, p) / w + c59[2];
    f[3] = w;

    float col[4] = {1.0f, 1.0f, 1.0f, 1.0f};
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

    static const uint32_t kCoordArrays[3] = {10, 11, 12};
    Float4 t;
    fetch_attr(s.arrays[texcoord_attr_find()], index, &t);
    std::memcpy(f + tv::kTex, &t, 16);
    for (int k = 0; k < 3; ++k) {
        fetch_attr(s.arrays[kCoordArrays[k]], index, &t);
        std::memcpy(f + tv::kTex + 4 * (k + 1), &t, 16);
    }
    return 1;
}

float fog_factor(float f) {
    const Nv2aMethodState& s = nv2a_state();
    if (!s.fog_enable) return 1.0f;
    const float p0 = s.fog_param0, p1 = s.fog_param1;
    float r;
    switch (s.fog_mode) {
    case 0x800: case 0x802: r = std::exp2(p1 * f * 16.0f) + p0 - 1.5f; break;
    case 0x801: case 0x803: r = std::exp2(-f * f * p1 * p1 * 32.0f) + p0 - 1.5f; break;
    default: r = p1 * f + p0 - 1.0f; break;
    }
    if (s.fog_mode == 0x802 || s.fog_mode == 0x803 || s.fog_mode == 0x804) r = std::fabs(r);
    if (std::isnan(r)) return 1.0f;
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

void ffp_gpu_constants(uint32_t out[kFfpConstantWords], uint32_t diffuse_attr, uint32_t texcoord_attr) {
    const Nv2aMethodState& s = nv2a_state();
    std::memset(out, 0, kFfpConstantWords * 4);
    auto put = [&](uint32_t word, float v) { std::memcpy(&out[word], &v, 4); };
    for (uint32_t i = 0; i < 16; ++i) put(i, s.composite[i]);
    for (uint32_t i = 0; i < 3; ++i) out[16 + i] = s.constants[59][i];
    const bool lit = nv2a_shadow(0x0314) && s.arrays[2].size;
    const uint32_t material = nv2a_shadow(0x0298);
    // Bit 2 says a diffuse array exists: without one the body colours white, as the CPU does.
    const VertexArray& diffuse = nv2a_diffuse_array();
    const bool have_colour = diffuse.size && diffuse.stride;
    out[20] = (lit ? 1u : 0u) | (ffp_flip_normals() ? 2u : 0u) | (have_colour ? 4u : 0u) | ((diffuse_attr & 0xF) << 8) |
              ((texcoord_attr & 0xF) << 12) | (((material >> 2) & 0xF) << 16);
    for (uint32_t i = 0; i < 3; ++i) out[21 + i] = nv2a_shadow(0x0A10 + 4 * i);
    if (!lit) return;
    for (uint32_t i = 0; i < 16; ++i) out[24 + i] = nv2a_shadow(0x0480 + 4 * i);
    const uint32_t mask = nv2a_shadow(0x03BC);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t mode = (mask >> (2 * i)) & 3;
        if (!mode) continue;
        const uint32_t b = light_base(i), w = 40 + 16 * i;
        for (uint32_t c = 0; c < 3; ++c) out[w + c] = nv2a_shadow(b + 4 * c);
        put(w + 3, static_cast<float>(mode));
        for (uint32_t c = 0; c < 3; ++c) out[w + 4 + c] = nv2a_shadow(b + 0x0C + 4 * c);
        out[w + 7] = nv2a_shadow(b + 0x24);
        const uint32_t pos = mode == 1 ? b + 0x34 : b + 0x5C;
        for (uint32_t c = 0; c < 3; ++c) out[w + 8 + c] = nv2a_shadow(pos + 4 * c);
        for (uint32_t c = 0; c < 3; ++c) out[w + 11 + c] = nv2a_shadow(b + 0x68 + 4 * c);
    }
    out[168] = nv2a_shadow(0x03B4);
}
