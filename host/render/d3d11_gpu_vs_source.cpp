// The GPU vertex-program shader template.
#include "host/render/d3d11_gpu_vs_source.h"

#include <cstdio>
#include <cstring>

#include "host/gpu/gpu_vs_batch.h"
#include "host/render/d3d11_combiners.h"
#include "host/render/d3d11_shaders.h"

// Runs one guest vertex program as a GLSL vertex shader whose inputs come from ring words instead
// of vertex buffers. main turns gl_VertexID into a vertex index, and the spliced body, using the
// helpers for constants, attributes and opcodes, must leave the position in R[12] and the colours,
// fog and texture coordinates in O. The tail maps that position from pixels to clip space and
// multiplies by w, so the hardware's divide gives the same pixel back: x = 320 on a 640-wide
// target becomes 0. gvs_build_source puts the defines and the body around this text.
const char* const kGvsTemplate =
    D3D11_PARAMS_BLOCK
    "layout(std140, binding = 2) uniform G {\n"
    "    uint gbase; uint gpad0; vec2 gaa; uint gfogmode; float gfpx; float gfpy; uint gpad1;\n"
    "};\n"
    "layout(std430, binding = 0) readonly buffer RB { uint rb[]; };\n"
    RC_VERTEX_OUTPUTS
    // Words past the ring read as 0; a 32-bit value at an unaligned address is put together
    // from the two words it straddles.
    "uint rw(uint a) { uint i = a >> 2; return i < uint(rb.length()) ? rb[i] : 0u; }\n"
    "uint rd32(uint a) {\n"
    "    uint s = (a & 3u) * 8u;\n"
    "    return s == 0u ? rw(a) : (rw(a) >> s) | (rw(a + 4u) << (32u - s));\n"
    "}\n"
    "float sx16(uint v) { return float(int(v << 16) >> 16); }\n"
    "vec4 rd4(uint a) { return uintBitsToFloat(uvec4(rw(a), rw(a + 4u), rw(a + 8u), rw(a + 12u))); }\n"
    "float asfloat(uint u) { return uintBitsToFloat(u); }\n"
    "uint asuint(float f) { return floatBitsToUint(f); }\n"
    "float saturate(float v) { return clamp(v, 0.0, 1.0); }\n"
    "vec3 saturate(vec3 v) { return clamp(v, 0.0, 1.0); }\n"
    "vec4 saturate(vec4 v) { return clamp(v, 0.0, 1.0); }\n"
    "vec4 K(int i) { return rd4(gbase + uint(i) * 16u); }\n"
    "vec4 KR(int i, int a0) { int j = i + a0; return j < 0 || j > 191 ? K(0) : K(j); }\n"
    "vec4 fetch(uint i, uint vi) {\n"
    "    uint d = gbase + GVS_ATTR + i * 16u;\n"
    "    vec4 o = rd4(gbase + GVS_IMM + i * 16u);\n"
    "    if (rw(d + 12u) != 0u) return o;\n"
    "    uint a = gbase + rw(d) + vi * rw(d + 4u);\n"
    "    uint ty = rw(d + 8u) & 255u, n = (rw(d + 8u) >> 8) & 255u;\n"
    "    uint c = rd32(a);\n"
    "    if (ty == 0u) return vec4((c >> 16) & 255u, (c >> 8) & 255u, c & 255u, c >> 24) / 255.0;\n"
    "    if (ty == 6u)\n"
    "        return vec4(float(int(c << 21) >> 21) / 1023.0, float(int(c << 10) >> 21) / 1023.0,\n"
    "                    float(int(c) >> 22) / 511.0, 1.0);\n"
    "    vec4 v;\n"
    "    if (ty == 2u) {\n"
    "        v = uintBitsToFloat(uvec4(c, rd32(a + 4u), rd32(a + 8u), rd32(a + 12u)));\n"
    "    } else if (ty == 4u) {\n"
    "        v = vec4(c & 255u, (c >> 8) & 255u, (c >> 16) & 255u, c >> 24) / 255.0;\n"
    "    } else {\n"
    "        uint h = rd32(a + 4u);\n"
    "        v = vec4(sx16(c), sx16(c >> 16), sx16(h), sx16(h >> 16));\n"
    "        if (ty == 1u) v /= 32767.0;\n"
    "    }\n"
    "    return mix(o, v, lessThan(uvec4(0u, 1u, 2u, 3u), uvec4(n)));\n"
    "}\n"
    "vec4 m_dp3(vec4 a, vec4 b) { return vec4(dot(a.xyz, b.xyz)); }\n"
    "vec4 m_dph(vec4 a, vec4 b) { return vec4(dot(a.xyz, b.xyz) + b.w); }\n"
    "vec4 m_dp4(vec4 a, vec4 b) { return vec4(dot(a, b)); }\n"
    "vec4 m_min(vec4 a, vec4 b) { return mix(b, a, lessThan(a, b)); }\n"
    "vec4 m_max(vec4 a, vec4 b) { return mix(b, a, greaterThanEqual(a, b)); }\n"
    "vec4 m_slt(vec4 a, vec4 b) { return vec4(lessThan(a, b)); }\n"
    "vec4 m_sge(vec4 a, vec4 b) { return vec4(greaterThanEqual(a, b)); }\n"
    // +0 and -0 both compare equal to 0.0: either gives +infinity.
    "vec4 i_rcp(float x) { return vec4(x == 0.0 ? uintBitsToFloat(0x7F800000u) : 1.0 / x); }\n"
    "vec4 i_rcc(float x) {\n"
    "    float f = 1.0 / x;\n"
    "    if (abs(f) < 5.42101e-20) f = sign(f) * 5.42101e-20;\n"
    "    if (abs(f) > 1.884467e19) f = sign(f) * 1.884467e19;\n"
    "    return vec4(f);\n"
    "}\n"
    "vec4 i_rsq(float x) { return vec4(inversesqrt(abs(x))); }\n"
    "vec4 i_exp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }\n"
    "vec4 i_log(float x) {\n"
    "    float a = abs(x);\n"
    "    float ninf = -uintBitsToFloat(0x7F800000u);\n"
    "    if (a == 0.0) return vec4(ninf, 1.0, ninf, 1.0);\n"
    "    float e = floor(log2(a));\n"
    "    return vec4(e, a / exp2(e), log2(a), 1.0);\n"
    "}\n"
    "vec4 i_lit(vec4 c) {\n"
    "    float p = clamp(c.w, -127.9961, 127.9961);\n"
    "    float s = c.x <= 0.0 ? 0.0 : (p == 0.0 ? 1.0 : pow(max(c.y, 0.0), p));\n"
    "    return vec4(1.0, max(c.x, 0.0), s, 1.0);\n"
    "}\n"
    "float fogf(float d) {\n"
    "    if (gfogmode == 0u) return 1.0;\n"
    "    float f;\n"
    "    if (gfogmode == 0x800u || gfogmode == 0x802u) f = gfpx + exp2(d * gfpy * 16.0) - 1.5;\n"
    "    else if (gfogmode == 0x801u || gfogmode == 0x803u) f = gfpx + exp2(-(d * gfpy) * (d * gfpy) * 32.0) - 1.5;\n"
    "    else f = gfpx + d * gfpy - 1.0;\n"
    "    if (gfogmode == 0x802u || gfogmode == 0x803u || gfogmode == 0x804u) f = abs(f);\n"
    "    return isnan(f) ? 1.0 : clamp(f, 0.0, 1.0);\n"
    "}\n"
    "void main() {\n"
    "    uint vi = rw(gbase + GVS_IDX + 4u * uint(gl_VertexID));\n"
    "//@@BODY@@\n"
    "    vec4 P = R[12];\n"
    "    if (floatBitsToUint(P.w) == 0u) P.w = 1.0;  // +0 only: a negative zero stays\n"
    "    P.xy *= gaa;\n"
    "#ifdef GVS_VERIFY\n"
    "    gl_Position = P;\n"
    "#else\n"
    // No lower bound on depth: below 0 is clipped as the CPU path's near plane does.
    "    float cz = min(P.z * zscale, 1.0);\n"
    "#ifdef GVS_FARCLIP\n"
    "    if (P.w <= 0.0) cz = P.z * zscale;\n"
    "#endif\n"
    "    gl_Position = vec4((P.x / size.x * 2.0 - 1.0) * P.w, (1.0 - P.y / size.y * 2.0) * P.w, cz * P.w, P.w);\n"
    "#endif\n"
    "    o_c = saturate(O[3]); o_d1 = saturate(O[4]);\n"
    "    o_t0 = O[9]; o_t1 = O[10]; o_t2 = O[11]; o_t3 = O[12];\n"
    "    o_fog = fogf(O[5].x);\n"
    "}\n";

// Joins the version line, the block offsets, the optional switches, the template up to the marker,
// the body and the rest of the template in one snprintf. The body lands inside main, after vi is
// set and before R[12] is read. When the text does not fit, out holds a cut-off source, so a
// return of 0 means its contents must not be compiled.
size_t gvs_build_source(const char* body, bool verify, bool farclip, char* out, size_t cap) {
    // The newline belongs to the marker, so the whole line is replaced. A body without a final
    // newline runs straight into the statement after it, which would be swallowed if the body
    // ended in a // comment.
    static const char kMarker[] = "//@@BODY@@\n";
    // The first match splits the template: the text before it is printed by length, the text after
    // it as an ordinary string.
    const char* at = std::strstr(kGvsTemplate, kMarker);
    // Tested before printing: with no marker there is no place for the body, and cap = 0 leaves no
    // room even for the terminating NUL.
    if (!at || !out || cap == 0) return 0;
    // The version line has to come before the other directives, and the defines before the
    // template that uses them. In %uu the second u is a literal, so an offset of 64 would print as
    // 64u and stay unsigned like the addresses it is added to. The marker is 11 characters, and
    // sizeof counts its NUL too, hence the - 1. The body is an argument, not part of the format,
    // so percent signs in it are copied unchanged.
    const int n = std::snprintf(out, cap, "#version 450\n#define GVS_ATTR %uu\n#define GVS_IMM %uu\n#define GVS_IDX %uu\n%s%s%.*s%s%s",
                                kGvsAttr, kGvsImm, kGvsIdx, verify ? "#define GVS_VERIFY 1\n" : "",
                                farclip ? "#define GVS_FARCLIP 1\n" : "", static_cast<int>(at - kGvsTemplate),
                                kGvsTemplate, body, at + sizeof kMarker - 1);
    // snprintf returns the length the full text needs, without the NUL. With cap = 100 a result of
    // 99 fits, while 100 has already lost its last character and gives 0.
    return n < 0 || static_cast<size_t>(n) >= cap ? 0 : static_cast<size_t>(n);
}
