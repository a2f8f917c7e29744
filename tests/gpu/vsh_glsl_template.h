/*
 * Turns a generated shader body into a complete GLSL vertex shader that a compiler can check. The
 * template supplies the helper functions the body calls, along with the vertex index vi, and
 * afterwards copies the registers R and O to the outputs. The splice function joins template and
 * body and works for any template with the same marker line.
 */
#pragma once
// A GLSL 4.50 template around a generated vertex-program body, standing in for the back
// end's: the constants, attribute descriptions, immediates and indices in one word buffer at
// binding 0, laid out as the batch staging buffer, and the results as vertex outputs.
#include <string>

// Byte offsets follow from the sizes: 192 constants of 16 bytes end at 3072, 16 descriptions end
// at 3328, and 16 immediates end at 3584, where the indices start. In fetch, a nonzero fourth
// description word selects the immediate; format 0 unpacks a colour word with red in bits 16-23,
// and other formats read floats, leaving missing components at 0, 0, 0, 1.
inline constexpr char kVshGlslTemplate[] = R"(#version 450 core
layout(std430, binding = 0) readonly buffer GvsData { uint gvs[]; };
uint load(uint offset) { return gvs[offset >> 2]; }
vec4 load4(uint offset) {
  uint w = offset >> 2;
  return uintBitsToFloat(uvec4(gvs[w], gvs[w + 1u], gvs[w + 2u], gvs[w + 3u]));
}
float asfloat(uint u) { return uintBitsToFloat(u); }
uint asuint(float f) { return floatBitsToUint(f); }
float saturate(float v) { return clamp(v, 0.0, 1.0); }
vec3 saturate(vec3 v) { return clamp(v, 0.0, 1.0); }
vec4 saturate(vec4 v) { return clamp(v, 0.0, 1.0); }
vec4 K(int n) { if (n < 0 || n >= 192) n = 0; return load4(uint(n) * 16u); }
vec4 KR(int n, int a0) { return K(n + a0); }
vec4 fetch(uint attr, uint vi) {
  uint d = 3072u + attr * 16u;
  if (load(d + 12u) != 0u) return load4(3328u + attr * 16u);
  uint base = load(d) + load(3584u + vi * 4u) * load(d + 4u);
  uint fmt = load(d + 8u);
  if ((fmt & 15u) == 0u) {
    uint c = load(base);
    return vec4((c >> 16) & 255u, (c >> 8) & 255u, c & 255u, c >> 24) / 255.0;
  }
  vec4 v = vec4(0.0, 0.0, 0.0, 1.0);
  for (uint i = 0u; i < 4u; i++) if (i < ((fmt >> 8) & 15u)) v[i] = uintBitsToFloat(load(base + i * 4u));
  return v;
}
vec4 m_dp3(vec4 a, vec4 b) { return vec4(dot(a.xyz, b.xyz)); }
vec4 m_dph(vec4 a, vec4 b) { return vec4(dot(a.xyz, b.xyz) + b.w); }
vec4 m_dp4(vec4 a, vec4 b) { return vec4(dot(a, b)); }
vec4 m_min(vec4 a, vec4 b) { return mix(b, a, lessThan(a, b)); }
vec4 m_max(vec4 a, vec4 b) { return mix(b, a, greaterThan(a, b)); }
vec4 m_slt(vec4 a, vec4 b) { return vec4(lessThan(a, b)); }
vec4 m_sge(vec4 a, vec4 b) { return vec4(greaterThanEqual(a, b)); }
vec4 i_rcp(float x) { return vec4(x == 0.0 ? uintBitsToFloat(0x7F800000u) : 1.0 / x); }
vec4 i_rcc(float x) {
  float f = 1.0 / x;
  if (abs(f) < 5.42101e-20) f = sign(f) * 5.42101e-20;
  if (abs(f) > 1.884467e19) f = sign(f) * 1.884467e19;
  return vec4(f);
}
vec4 i_rsq(float x) { return vec4(inversesqrt(abs(x))); }
vec4 i_exp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }
vec4 i_log(float x) {
  float a = abs(x);
  float ninf = -uintBitsToFloat(0x7F800000u);
  if (a == 0.0) return vec4(ninf, 1.0, ninf, 1.0);
  float e = floor(log2(a));
  return vec4(e, a / exp2(e), log2(a), 1.0);
}
vec4 i_lit(vec4 c) {
  float s = c.x > 0.0 ? pow(max(c.y, 0.0), clamp(c.w, -127.9961, 127.9961)) : 0.0;
  return vec4(1.0, max(c.x, 0.0), s, 1.0);
}
layout(location = 0) out vec4 o_diffuse;
layout(location = 1) out vec4 o_specular;
layout(location = 2) out vec4 o_fog;
layout(location = 3) out vec4 o_tex[4];
void main() {
  uint vi = uint(gl_VertexID);
//@@BODY@@
  gl_Position = R[12]; o_diffuse = saturate(O[3]); o_specular = saturate(O[4]); o_fog = O[5];
  o_tex[0] = O[9]; o_tex[1] = O[10]; o_tex[2] = O[11]; o_tex[3] = O[12];
}
)";

// The template with `body` in place of its "//@@BODY@@" line.
inline std::string splice(const char* tmpl, const std::string& body) {
    std::string s = tmpl;
    const size_t at = s.find("//@@BODY@@\n");
    // The marker is ten characters plus its newline, so the body must bring its own line ending.
    // In a template without the marker, find returns npos and replace throws std::out_of_range.
    s.replace(at, 11, body);
    return s;
}
