#pragma once
// Vertex-program shader generator: turns one captured NV2A vertex program (or the
// fixed-function state) into the statements of a vertex-shader body, statement by statement
// equal to the CPU interpreter and read from the same decoded instructions
// (vsh_decode_instruction). Two dialects: HLSL (for the Direct3D back end, spliced into its
// template at the line "//@@BODY@@") and GLSL 4.50 core (for the OpenGL back end).
//
// The surrounding template supplies `fetch(attr, vi)`, the constant readers `K(n)` and
// `KR(n, a0)`, the helpers m_dp3, m_dph, m_dp4, m_min, m_max, m_slt, m_sge, i_rcp, i_rcc,
// i_rsq, i_exp, i_log, i_lit (and, in GLSL, saturate, asfloat and asuint), and reads the
// results from R[12], O[3], O[4], O[5] and O[9]-O[12].
#include <cstddef>
#include <cstdint>

#include "host/gpu/vertex_program.h"

struct GpuVertexBatch;

enum class VshDialect { Hlsl, Glsl };

// Bounded text: an append that does not fit sets the overflow flag and is dropped, and every
// later append is ignored. The text stays NUL-terminated.
struct VshText {
    char* buf;
    size_t cap;
    size_t len;
    bool overflow;
};
VshText vsh_text(char* buf, size_t cap);
void vsh_text_append(VshText& t, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Operand text: "-" when negated, the register ("R[n]", "V[n]", "K(n)", "KR(n, a0)") and the
// swizzle unless it is xyzw.
void vsh_operand_text(VshText& t, const VshDecodedOperand& op);

// Writes the body for `batch`: 1 when it all fit, 0 when the capacity is 0 or it overflowed.
int nv2a_vsh_generate(const GpuVertexBatch& batch, char* buf, size_t cap, VshDialect dialect = VshDialect::Hlsl);
