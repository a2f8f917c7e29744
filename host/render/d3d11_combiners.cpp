// Register-combiner shaders. The pixel shader is one GLSL text; a variant defines SPEC and
// the combiner words as literals before it, so every register index and branch of the
// combiner loop folds away in the compiler and unused texture stages are not sampled.
#include "host/render/d3d11_combiners.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/render/d3d11_backend.h"
#include "host/platform/log.h"

// Builds and caches the pixel shaders that run the register-combiner program, along with the one
// vertex shader, input layout and constant buffer they share. rc_variant_get strips the constant
// colours from the state to form a key, searches the cache, and on a miss turns the state into
// literals with rc_variant_prefix and compiles them in front of the common shader body. rc_init
// makes the shared objects once and needs an existing device. All of this lives in unlocked
// file-level variables, which rc_reset empties so that the next calls build everything again.
const char* const kRcVs =
    "#version 450\n"
    "layout(std140, binding = 0) uniform Params {\n"
    "    vec2 size; float zscale; float aref;\n"
    "    uint atest; uint afunc; uint textured; uint pad;\n"
    "    vec2 invtex; vec2 pad2;\n"
    "};\n"
    "layout(location = 0) in vec3 p;\n"
    "layout(location = 1) in float rhw;\n"
    "layout(location = 2) in vec4 c;\n"
    "layout(location = 3) in vec2 uv;\n"
    "layout(location = 4) in vec4 d1;\n"
    "layout(location = 5) in vec4 t0;\n"
    "layout(location = 6) in vec4 t1;\n"
    "layout(location = 7) in vec4 t2;\n"
    "layout(location = 8) in vec4 t3;\n"
    "layout(location = 9) in float fog;\n"
    RC_VERTEX_OUTPUTS
    "void main() {\n"
    "    float w = rhw > 1e-12 ? 1.0 / rhw : 1.0;\n"
    "    gl_Position = vec4((p.x / size.x * 2.0 - 1.0) * w, (1.0 - p.y / size.y * 2.0) * w,\n"
    "                       clamp(p.z * zscale, 0.0, 1.0) * w, w);\n"
    "    o_c = c.bgra;  // the packed ARGB word read as bytes B, G, R, A\n"
    "    o_d1 = d1;\n"
    "    o_t0 = t0;\n"
    "    o_t1 = t1;\n"
    "    o_t2 = t2;\n"
    "    o_t3 = t3;\n"
    "    o_fog = fog;\n"
    "}\n";

// Holds no version line, because the prefix has to go between that line and this text. Stage modes
// are five bits each in HDR.y: 0x21 gives mode 1 to stages 0 and 1. A bump stage moves its
// coordinates by the previous stage's sample, so the four samples must stay in order. Each
// combiner stage computes all its results before writing any register, so its inputs are the
// values from before the stage; destination 0 discards a result. Even with SPEC defined, constant
// colours come from stg and hdr2, so they can change without a recompile.
const char* const kRcPsBody =
    "layout(std140, binding = 0) uniform Params {\n"
    "    vec2 size; float zscale; float aref;\n"
    "    uint atest; uint afunc; uint textured; uint pad;\n"
    "    vec2 invtex; vec2 pad2;\n"
    "};\n"
    "layout(std140, binding = 1) uniform RcParams {\n"
    "    uvec4 hdr; uvec4 hdr2; vec4 fogc; vec4 uvs[4]; uvec4 stg[16];\n"
    "    vec4 bmat[4]; vec4 blum[4]; uvec4 sbits[4];\n"
    "};\n"
    "layout(binding = 0) uniform sampler2D tx0;\n"
    "layout(binding = 1) uniform sampler2D tx1;\n"
    "layout(binding = 2) uniform sampler2D tx2;\n"
    "layout(binding = 3) uniform sampler2D tx3;\n"
    "layout(location = 0) in vec4 v_c;\n"
    "layout(location = 1) in vec4 v_d1;\n"
    "layout(location = 2) in vec4 v_t0;\n"
    "layout(location = 3) in vec4 v_t1;\n"
    "layout(location = 4) in vec4 v_t2;\n"
    "layout(location = 5) in vec4 v_t3;\n"
    "layout(location = 6) in float v_fog;\n"
    "layout(location = 0) out vec4 o;\n"
    "#ifdef SPEC\n"
    "#define HDR uvec4(SPEC_H0, SPEC_H1, SPEC_H2, SPEC_H3)\n"
    "const uvec4 SPEC_W[8] = uvec4[8](SPEC_WORDS);\n"
    "#define WORDS(s) SPEC_W[s]\n"
    "#define NSTAGES SPEC_N\n"
    "#define SAMPLED(k) (MODE(k) == 1u || MODE(k) == 2u || MODE(k) == 6u || MODE(k) == 7u)\n"
    "#else\n"
    "#define HDR hdr\n"
    "#define WORDS(s) stg[2 * (s)]\n"
    "#define NSTAGES int(min(hdr.x & 255u, 8u))\n"
    "#define SAMPLED(k) true\n"
    "#endif\n"
    "#define MODE(k) ((HDR.y >> (5u * uint(k))) & 31u)\n"
    "vec4 R[16];\n"
    "vec4 unpack_argb(uint w) {\n"
    "    return vec4(float((w >> 16) & 255u), float((w >> 8) & 255u), float(w & 255u), float(w >> 24)) / 255.0;\n"
    "}\n"
    "float map_in(float x, uint sel) {\n"
    "    float p = max(x, 0.0);\n"
    "    switch ((sel >> 5) & 7u) {\n"
    "    case 0u: return p;\n"
    "    case 1u: return 1.0 - min(p, 1.0);\n"
    "    case 2u: return 2.0 * p - 1.0;\n"
    "    case 3u: return 1.0 - 2.0 * p;\n"
    "    case 4u: return p - 0.5;\n"
    "    case 5u: return 0.5 - p;\n"
    "    case 6u: return x;\n"
    "    default: return -x;\n"
    "    }\n"
    "}\n"
    "vec3 in_rgb(uint sel) {\n"
    "    vec4 r = R[sel & 15u];\n"
    "    vec3 v = (sel & 16u) != 0u ? r.aaa : r.rgb;\n"
    "    return vec3(map_in(v.r, sel), map_in(v.g, sel), map_in(v.b, sel));\n"
    "}\n"
    "float in_alpha(uint sel) {\n"
    "    vec4 r = R[sel & 15u];\n"
    "    return map_in((sel & 16u) != 0u ? r.a : r.b, sel);\n"
    "}\n"
    "float out_map(float x, uint flags) {\n"
    "    switch (flags & 0x38u) {\n"
    "    case 0x08u: x = x - 0.5; break;\n"
    "    case 0x10u: x = x * 2.0; break;\n"
    "    case 0x18u: x = (x - 0.5) * 2.0; break;\n"
    "    case 0x20u: x = x * 4.0; break;\n"
    "    case 0x30u: x = x * 0.5; break;\n"
    "    default: break;\n"
    "    }\n"
    "    return clamp(x, -1.0, 1.0);\n"
    "}\n"
    "vec3 out_map3(vec3 v, uint flags) { return vec3(out_map(v.r, flags), out_map(v.g, flags), out_map(v.b, flags)); }\n"
    "vec4 sample_at(sampler2D t, vec4 c, vec4 scale) {\n"
    "    float q = c.w == 0.0 ? 1.0 : c.w;\n"
    "    return texture(t, c.xy / q * scale.xy);\n"
    "}\n"
    "// Channels the stage reads signed: the byte as two's complement, over 127.\n"
    "vec4 signed_of(uint k, vec4 v) {\n"
    "    uint m = sbits[k].x;\n"
    "    if (m == 0u) return v;\n"
    "    vec4 b = floor(clamp(v, 0.0, 1.0) * 255.0 + 0.5);\n"
    "    vec4 s = max((b - step(128.0, b) * 256.0) / 127.0, -1.0);\n"
    "    return vec4((m & 1u) != 0u ? s.r : v.r, (m & 2u) != 0u ? s.g : v.g, (m & 4u) != 0u ? s.b : v.b,\n"
    "                (m & 8u) != 0u ? s.a : v.a);\n"
    "}\n"
    "// A bump-environment stage: its coordinates moved by the stage before's (du, dv) through the\n"
    "// bump matrix, in normalised units.\n"
    "vec4 sample_bumped(sampler2D t, vec4 c, vec4 scale, vec4 prev, uint k) {\n"
    "    float q = c.w == 0.0 ? 1.0 : c.w;\n"
    "    vec2 d = vec2(bmat[k].x * prev.r + bmat[k].w * prev.g, bmat[k].y * prev.r + bmat[k].z * prev.g);\n"
    "    return texture(t, c.xy / q * scale.xy + d);\n"
    "}\n"
    "#define BUMPED(k) (MODE(k) == 6u || MODE(k) == 7u)\n"
    "vec4 stage_value(uint k, vec4 smp, vec4 coord) {\n"
    "    uint mode = MODE(k);\n"
    "    if (mode == 0u) return vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    if (mode == 1u || mode == 2u || mode == 6u || mode == 7u) return uvs[k].z == 0.0 ? vec4(1.0) : smp;\n"
    "    if (mode == 3u) return vec4(1.0);\n"
    "    if (mode == 4u) return clamp(coord, 0.0, 1.0);\n"
    "    return vec4(0.0);\n"
    "}\n"
    "void main() {\n"
    "    // Samples first, outside any branch, so that their derivatives hold.\n"
    "    vec4 s0 = signed_of(0u, SAMPLED(0) ? sample_at(tx0, v_t0, uvs[0]) : vec4(0.0));\n"
    "    vec4 s1 = signed_of(1u, SAMPLED(1) ? (BUMPED(1) ? sample_bumped(tx1, v_t1, uvs[1], s0, 1u) : sample_at(tx1, v_t1, uvs[1])) : vec4(0.0));\n"
    "    vec4 s2 = signed_of(2u, SAMPLED(2) ? (BUMPED(2) ? sample_bumped(tx2, v_t2, uvs[2], s1, 2u) : sample_at(tx2, v_t2, uvs[2])) : vec4(0.0));\n"
    "    vec4 s3 = signed_of(3u, SAMPLED(3) ? (BUMPED(3) ? sample_bumped(tx3, v_t3, uvs[3], s2, 3u) : sample_at(tx3, v_t3, uvs[3])) : vec4(0.0));\n"
    "    // Luminance of a bump stage: the bump map's third channel, scaled and offset.\n"
    "    if (MODE(1) == 7u) s1.rgb *= clamp(s0.b * blum[1].x + blum[1].y, 0.0, 1.0);\n"
    "    if (MODE(2) == 7u) s2.rgb *= clamp(s1.b * blum[2].x + blum[2].y, 0.0, 1.0);\n"
    "    if (MODE(3) == 7u) s3.rgb *= clamp(s2.b * blum[3].x + blum[3].y, 0.0, 1.0);\n"
    "    for (int i = 0; i < 16; ++i) R[i] = vec4(0.0);\n"
    "    R[3] = vec4(fogc.rgb, v_fog);\n"
    "    R[4] = v_c;\n"
    "    R[5] = v_d1;\n"
    "    R[8] = stage_value(0u, s0, v_t0);\n"
    "    R[9] = stage_value(1u, s1, v_t1);\n"
    "    R[10] = stage_value(2u, s2, v_t2);\n"
    "    R[11] = stage_value(3u, s3, v_t3);\n"
    "    // Alpha kill: a sampled texel of alpha 0 discards the pixel.\n"
    "    for (uint k = 0u; k < 4u; ++k)\n"
    "        if (sbits[k].y != 0u && (MODE(k) == 1u || MODE(k) == 2u || MODE(k) == 3u || BUMPED(k)) && R[8u + k].a == 0.0) discard;\n"
    "    R[12] = vec4(0.0, 0.0, 0.0, MODE(0) != 0u ? R[8].a : 1.0);\n"
    "    uint control = HDR.x;\n"
    "    for (int s = 0; s < NSTAGES; ++s) {\n"
    "        uvec4 w = WORDS(s);\n"
    "        uint fl = w.z >> 12, afl = w.w >> 12;\n"
    "        R[0] = vec4(0.0);\n"
    "        R[1] = unpack_argb(stg[2 * ((control & 0x1000u) != 0u ? s : 0) + 1].x);\n"
    "        R[2] = unpack_argb(stg[2 * ((control & 0x10000u) != 0u ? s : 0) + 1].y);\n"
    "        bool mux = (control & 0x100u) != 0u ? R[12].a >= 0.5 : (int(R[12].a * 255.0) & 1) != 0;\n"
    "        vec3 a = in_rgb(w.x >> 24), b = in_rgb((w.x >> 16) & 255u);\n"
    "        vec3 c = in_rgb((w.x >> 8) & 255u), d = in_rgb(w.x & 255u);\n"
    "        vec3 pab = (fl & 2u) != 0u ? vec3(dot(a, b)) : a * b;\n"
    "        vec3 pcd = (fl & 1u) != 0u ? vec3(dot(c, d)) : c * d;\n"
    "        vec3 sum = (fl & 4u) != 0u ? (mux ? pcd : pab) : pab + pcd;\n"
    "        pab = out_map3(pab, fl);\n"
    "        pcd = out_map3(pcd, fl);\n"
    "        sum = out_map3(sum, fl);\n"
    "        float aa = in_alpha(w.y >> 24), ab = in_alpha((w.y >> 16) & 255u);\n"
    "        float ac = in_alpha((w.y >> 8) & 255u), ad = in_alpha(w.y & 255u);\n"
    "        float qab = aa * ab, qcd = ac * ad;\n"
    "        float qsum = (afl & 4u) != 0u ? (mux ? qcd : qab) : qab + qcd;\n"
    "        qab = out_map(qab, afl);\n"
    "        qcd = out_map(qcd, afl);\n"
    "        qsum = out_map(qsum, afl);\n"
    "        uint dst = (w.z >> 4) & 15u;\n"
    "        if (dst != 0u) { R[dst].rgb = pab; if ((fl & 0x80u) != 0u) R[dst].a = pab.b; }\n"
    "        dst = w.z & 15u;\n"
    "        if (dst != 0u) { R[dst].rgb = pcd; if ((fl & 0x40u) != 0u) R[dst].a = pcd.b; }\n"
    "        dst = (w.z >> 8) & 15u;\n"
    "        if (dst != 0u) R[dst].rgb = sum;\n"
    "        dst = (w.w >> 4) & 15u;\n"
    "        if (dst != 0u) R[dst].a = qab;\n"
    "        dst = w.w & 15u;\n"
    "        if (dst != 0u) R[dst].a = qcd;\n"
    "        dst = (w.w >> 8) & 15u;\n"
    "        if (dst != 0u) R[dst].a = qsum;\n"
    "        R[0] = vec4(0.0);\n"
    "    }\n"
    "    vec4 result = R[12];\n"
    "    uint f0 = HDR.z, f1 = HDR.w;\n"
    "    if (f0 != 0u || f1 != 0u) {\n"
    "        R[1] = unpack_argb(hdr2.x);\n"
    "        R[2] = unpack_argb(hdr2.y);\n"
    "        vec3 sa = (f1 & 0x40u) != 0u ? 1.0 - R[5].rgb : R[5].rgb;\n"
    "        vec3 sb = (f1 & 0x20u) != 0u ? 1.0 - R[12].rgb : R[12].rgb;\n"
    "        R[14] = vec4((f1 & 0x80u) != 0u ? clamp(sa + sb, 0.0, 1.0) : sa + sb, 0.0);\n"
    "        R[15] = vec4(in_rgb(f1 >> 24) * in_rgb((f1 >> 16) & 255u), 0.0);\n"
    "        vec3 a = in_rgb(f0 >> 24), b = in_rgb((f0 >> 16) & 255u);\n"
    "        vec3 c = in_rgb((f0 >> 8) & 255u), d = in_rgb(f0 & 255u);\n"
    "        result = vec4((1.0 - a) * c + d + b * a, in_alpha((f1 >> 8) & 255u));\n"
    "    }\n"
    "    result = clamp(result, 0.0, 1.0);\n"
    "    if (atest == 1u) {\n"
    "        int av = int(result.a * 255.0 + 0.5);\n"
    "        int r = int(aref);\n"
    "        bool pass = true;\n"
    "        switch (afunc) {\n"
    "        case 0u: pass = false; break;\n"
    "        case 1u: pass = av < r; break;\n"
    "        case 2u: pass = av == r; break;\n"
    "        case 3u: pass = av <= r; break;\n"
    "        case 4u: pass = av > r; break;\n"
    "        case 5u: pass = av != r; break;\n"
    "        case 6u: pass = av >= r; break;\n"
    "        default: break;\n"
    "        }\n"
    "        if (!pass) discard;\n"
    "    }\n"
    "    o = result;\n"
    "}\n";

namespace {

// Size of the ring of compiled shaders. The 129th compile since a reset takes slot 0 again. As 128
// is a power of two, the slot order also carries on unbroken when the 32-bit counter wraps.
constexpr uint32_t kVariants = 128;

// One cache slot. A null shader marks it as empty, and its key means nothing then, so lookups test
// the shader first.
struct Variant {
    // The state as key_of returns it, with colour words zeroed; storing an unmasked state here
    // would make later lookups miss.
    CombinerState key;
    gfx::Shader* shader;
};
Variant g_cache[kVariants];
// Serves both as the number of compiles since the last reset and, modulo kVariants, as the next
// slot to fill. Cache hits leave it alone.
uint32_t g_counter = 0;
// Borrowed from the cache with no reference of its own. An eviction may release the shader it
// names, but rc_variant_get points it at the new one before returning.
gfx::Shader* g_last = nullptr;
// A non-null vs marks the whole set as built.
RcObjects g_obj{};

// The state with its constant colours cleared: they reach the shader through the block.
CombinerState key_of(const CombinerState& cs) {
    // Works on a copy, since the caller still needs the real colours for the constant block.
    CombinerState k = cs;
    // Sixteen words, two colours for each of eight stages. Were they left in the key, a colour
    // that fades from frame to frame would compile a new shader at every step.
    for (uint32_t i = 32; i < 48; ++i) k.w[i] = 0;
    // The two colours of the final combiner. Their neighbours 48, 49, 52 and 53 stay in the key
    // because rc_variant_prefix compiles them in as literals.
    k.w[50] = k.w[51] = 0;
    return k;
}

}  // namespace

// Writes the defines that turn the shader body into a variant. It must not read a word that key_of
// clears, or two states sharing a key would need different shaders. Text that does not fit in size
// is cut but still terminated; the longest possible prefix is under 700 bytes.
void rc_variant_prefix(const CombinerState& cs, char* out, uint32_t size) {
    // The low byte is the stage count, capped at the eight stages the word arrays hold: 0x10C03
    // gives 3, and a low byte of 9 gives 8.
    const uint32_t n = std::min<uint32_t>(cs.w[52] & 255, 8);
    // snprintf returns the length the full text needs, not what it wrote, so at can reach or pass
    // size; the checks below then stop further writes. Header words go out in the order the
    // shader's HDR expects: 52, 53, 48, 49.
    int at = std::snprintf(out, size,
                           "#define SPEC 1\n#define SPEC_H0 %uu\n#define SPEC_H1 %uu\n#define SPEC_H2 %uu\n#define SPEC_H3 %uu\n"
                           "#define SPEC_N %u\n#define SPEC_WORDS ",
                           cs.w[52], cs.w[53], cs.w[48], cs.w[49], n);
    // Writes all eight entries even when n is smaller, because SPEC_W is an array of exactly
    // eight. The words are stored by kind, so stage 2 gathers w[2], w[10], w[18] and w[26]: colour
    // inputs, alpha inputs, colour outputs, alpha outputs.
    for (uint32_t s = 0; s < 8 && at > 0 && static_cast<uint32_t>(at) < size; ++s)
        at += std::snprintf(out + at, size - static_cast<uint32_t>(at), "%suvec4(%uu,%uu,%uu,%uu)", s ? "," : "", cs.w[s],
                            cs.w[8 + s], cs.w[16 + s], cs.w[24 + s]);
    // Ends the SPEC_WORDS line; without the newline the first line of the shader body would become
    // part of the macro.
    if (at > 0 && static_cast<uint32_t>(at) < size) std::snprintf(out + at, size - static_cast<uint32_t>(at), "\n");
}

// Call it once the device exists, as it uses the device pointer unchecked. Any failure ends the
// process, so a caller that gets the reference back has a complete set.
const RcObjects& rc_init() {
    // Testing vs alone is enough: it is created first, and a failure in a later step never
    // returns.
    if (g_obj.vs) return g_obj;
    gfx::Device* dev = d3d11_device();
    char log[2048];
    if (gfx::failed(dev->CreateVertexShader(kRcVs, &g_obj.vs, log, sizeof log))) {
        // Logged before the fatal call, whose own message carries only the call name and the
        // result code.
        LOG_INFO(render, "%s", log);
        d3d11_fatal("shader compilation", gfx::E_FAIL);
    }
    // Ten elements in the order of the vertex shader's locations 0 to 9, tightly packed: the last
    // float starts at byte 108, so a vertex takes 112 bytes. The colour is a packed ARGB word read
    // as four bytes, which is why the vertex shader swizzles it with bgra. A change here needs the
    // same change in kRcVs and in whatever fills the vertices.
    const gfx::InputElement e[10] = {
        {"POSITION", 0, gfx::FORMAT_R32G32B32_FLOAT, 0},    {"RHW", 0, gfx::FORMAT_R32_FLOAT, 12},
        {"COLOR", 0, gfx::FORMAT_R8G8B8A8_UNORM, 16},       {"TEXCOORD", 0, gfx::FORMAT_R32G32_FLOAT, 20},
        {"TEXCOORD", 1, gfx::FORMAT_R32G32B32A32_FLOAT, 28}, {"TEXCOORD", 2, gfx::FORMAT_R32G32B32A32_FLOAT, 44},
        {"TEXCOORD", 3, gfx::FORMAT_R32G32B32A32_FLOAT, 60}, {"TEXCOORD", 4, gfx::FORMAT_R32G32B32A32_FLOAT, 76},
        {"TEXCOORD", 5, gfx::FORMAT_R32G32B32A32_FLOAT, 92}, {"TEXCOORD", 6, gfx::FORMAT_R32_FLOAT, 108},
    };
    // The quoted call is only text for the fatal message.
    d3d11_check(dev->CreateInputLayout(e, 10, &g_obj.layout),
                "ID3D11Device_CreateInputLayout(dev,e,10,ID3D10Blob_GetBufferPointer(v),ID3D10Blob_GetBufferSize(v),&rc_layout)");
    // Backs the shader's RcParams block, so RcConstants has to match its std140 layout field for
    // field.
    const gfx::BufferDesc bd{sizeof(RcConstants), gfx::USAGE_DYNAMIC, gfx::BIND_CONSTANT_BUFFER};
    d3d11_check(dev->CreateBuffer(bd, nullptr, &g_obj.cb), "ID3D11Device_CreateBuffer(dev,&bd,NULL,&rc_cb)");
    LOG_INFO(render, "Xbox register combiners enabled (four texture stages)");
    return g_obj;
}

// The cache keeps ownership of the returned shader. The pointer holds until 128 further compiles
// reuse its slot or rc_reset runs, so fetch it again for later draws instead of storing it.
gfx::Shader* rc_variant_get(const CombinerState& cs) {
    const CombinerState key = key_of(cs);
    // A linear scan over whole keys, byte by byte. A hit also updates g_last, so rc_variant_last
    // follows reuse as well as compiles.
    for (const Variant& v : g_cache)
        if (v.shader && std::memcmp(&v.key, &key, sizeof key) == 0) return g_last = v.shader;
    char prefix[2048];
    // Passing cs instead of key gives the same text, since the prefix reads none of the cleared
    // words.
    rc_variant_prefix(cs, prefix, sizeof prefix);
    std::string source;
    source.reserve(std::strlen(prefix) + std::strlen(kRcPsBody) + 16);
    // GLSL wants the version directive ahead of all other code, so it comes before the defines.
    source = "#version 450\n";
    source += prefix;
    source += kRcPsBody;
    // Takes slots in turn, so the oldest compile is evicted even if it was used a moment ago. The
    // first compile uses slot 0 and leaves the counter at 1, which is the number logged below.
    Variant& slot = g_cache[g_counter++ % kVariants];
    // Drops the evicted shader's reference before the compile overwrites the pointer, which would
    // otherwise leak it.
    gfx::safe_release(slot.shader);
    char log[2048];
    if (gfx::failed(d3d11_device()->CreatePixelShader(source.c_str(), &slot.shader, log, sizeof log))) {
        LOG_INFO(render, "%s", log);
        d3d11_fatal("shader compilation", gfx::E_FAIL);
    }
    slot.key = key;
    LOG_INFO(render, "compiled combiner variant %u (%u stages)", g_counter, std::min<uint32_t>(cs.w[52] & 255, 8));
    return g_last = slot.shader;
}

// Null until the first rc_variant_get, and again after rc_reset.
gfx::Shader* rc_variant_last() { return g_last; }

// Comparing two probes tells how many compiles happened in between; a cache hit adds nothing.
RcProbe rc_probe() { return RcProbe{g_counter}; }

// Shaders and buffers belong to the device that created them, so this has to run before another
// device is put to use. Pointers obtained earlier from rc_variant_get or rc_init's set must not be
// used afterwards.
void rc_reset() {
    for (Variant& v : g_cache) {
        gfx::safe_release(v.shader);
        v.key = CombinerState{};
    }
    // Restarts both the slot order and the variant numbers in the log.
    g_counter = 0;
    g_last = nullptr;
    gfx::safe_release(g_obj.vs);
    gfx::safe_release(g_obj.layout);
    gfx::safe_release(g_obj.cb);
    // Leaves vs null, which is what makes the next rc_init build the set again.
    g_obj = RcObjects{};
}
