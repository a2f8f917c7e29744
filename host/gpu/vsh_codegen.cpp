// Vertex-program shader generator.
#include "host/gpu/vsh_codegen.h"

#include <cstdarg>
#include <cstdio>

#include "host/gpu/gpu_vertex_batch.h"

namespace {
// Spelling of the few things the two dialects write differently.
struct Dialect {
    const char* f4;      // four-float vector type
    const char* f3;      // three-float vector type
    const char* unroll;  // loop attribute, with its trailing space
    bool c_cast;         // (int)x rather than int(x)
};
constexpr Dialect kHlsl{"float4", "float3", "[unroll] ", true};
constexpr Dialect kGlsl{"vec4", "vec3", "", false};

const char kSwizzle[] = "xyzw";

// Bit 3 is x and bit 0 is w, so mask 0xB gives xzw. A zero mask gives an empty string, which is no
// valid suffix, so callers test the mask first.
void mask_text(uint32_t mask, char out[5]) {
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (mask & (8u >> i)) out[n++] = kSwizzle[i];
    out[n] = 0;
}

// Declares the register files that the later text names. An input outside input_mask keeps (0, 0,
// 0, 1). fetch() and vi have to be defined by the shader text around this body.
void preamble(VshText& t, const Dialect& d, uint32_t input_mask) {
    vsh_text_append(t, "  %s V[16]; %s R[13]; %s O[13]; int a0 = 0;\n", d.f4, d.f4, d.f4);
    vsh_text_append(t, "  %sfor (int ii = 0; ii < 16; ii++) V[ii] = %s(0.0, 0.0, 0.0, 1.0);\n", d.unroll, d.f4);
    vsh_text_append(t, "  %sfor (int ij = 0; ij < 13; ij++) { R[ij] = %s(0.0, 0.0, 0.0, 0.0); O[ij] = %s(0.0, 0.0, 0.0, 0.0); }\n",
                    d.unroll, d.f4, d.f4);
    vsh_text_append(t, "  O[3].w = 1.0; O[4].w = 1.0; O[9].w = 1.0; O[10].w = 1.0; O[11].w = 1.0; O[12].w = 1.0;\n");
    for (uint32_t i = 0; i < 16; ++i)
        if (input_mask & (1u << i)) vsh_text_append(t, "  V[%u] = fetch(%uu, vi);\n", i, i);
}

// The fixed-function transform and lighting, reading the constant block through K().
void fixed_function(VshText& t, const Dialect& d) {
    const char* f4 = d.f4;
    const char* f3 = d.f3;
    vsh_text_append(t, "  {\n");
    vsh_text_append(t, "    %s clip = %s(dot(K(0), V[0]), dot(K(1), V[0]), dot(K(2), V[0]), dot(K(3), V[0]));\n", f4, f4);
    // A w near 0 keeps its sign at 1e-6 so the divide stays finite, as the CPU transform does.
    vsh_text_append(t, "    if (abs(clip.w) <= 1e-6) clip.w = (asuint(clip.w) & 0x80000000u) != 0u ? -1e-6 : 1e-6;\n");
    // x, y and z are divided by w and then offset by K(4); w is passed on undivided.
    vsh_text_append(t, "    R[12] = %s(clip.x / clip.w + K(4).x, clip.y / clip.w + K(4).y, clip.z / clip.w + K(4).z, "
                       "clip.w);\n", f4);
    // Bit 0 turns lighting on, bit 1 allows the normal to flip and bit 2 marks a vertex colour.
    // Bits 8-11 and 12-15 pick the attributes for colour and O[9]. 0x9305 means lit, with colour
    // from V[3] and O[9] from V[9].
    vsh_text_append(t, "    uint cfg = asuint(K(5).x);\n");
    vsh_text_append(t, "    int ca = int((cfg >> 8) & 15u); int ta = int((cfg >> 12) & 15u);\n");
    // Without a diffuse array the vertex colour is white, never the immediate attribute.
    vsh_text_append(t, "    bool hc = (cfg & 4u) != 0u;\n");
    vsh_text_append(t, "    %s vc = hc ? V[ca] : %s(1.0, 1.0, 1.0, 1.0);\n", f4, f4);
    vsh_text_append(t, "    %s colour = vc.xyz; float alpha = vc.w;\n", f3);
    vsh_text_append(t, "    if ((cfg & 1u) != 0u) {\n");
    vsh_text_append(t, "      %s eye = %s(dot(K(6).xyz, V[0].xyz) + K(6).w, dot(K(7).xyz, V[0].xyz) + K(7).w, "
                       "dot(K(8).xyz, V[0].xyz) + K(8).w);\n", f3, f3);
    // The normal uses the same three rows without their translation. Scaling in those rows changes
    // its length, hence the normalisation; a length near 0 is left alone to avoid dividing by
    // zero.
    vsh_text_append(t, "      %s n = %s(dot(K(6).xyz, V[2].xyz), dot(K(7).xyz, V[2].xyz), dot(K(8).xyz, V[2].xyz));\n", f3,
                    f3);
    vsh_text_append(t, "      float nl = length(n); if (nl > 1e-8) n = n / nl;\n");
    // The eye is at the origin, so a positive dot product means the normal points away from it.
    vsh_text_append(t, "      if ((cfg & 2u) != 0u && dot(n, eye) > 0.0) n = -n;\n");
    // The part added once, outside the light loop: a base colour, taken from the vertex when its
    // selector is 1, plus K(5).yzw.
    vsh_text_append(t, "      %s sum = (hc && ((cfg >> 20) & 3u) == 1u ? vc.xyz : K(42).yzw) + K(5).yzw;\n", f3);
    vsh_text_append(t, "      for (int li = 0; li < 8; li++) {\n");
    // Each light takes four rows from K(10) on: light 7 uses K(38) to K(41), which ends just
    // before K(42).
    vsh_text_append(t, "        %s L0 = K(10 + 4 * li); %s L1 = K(11 + 4 * li); %s L2 = K(12 + 4 * li); %s L3 = K(13 + 4 * li);\n",
                    f4, f4, f4, f4);
    // Kind 0 skips the light. Kind 1 uses L2.xyz as its direction, with no range or attenuation;
    // other kinds treat it as a position.
    vsh_text_append(t, "        int kind = int(L0.w);\n");
    vsh_text_append(t, "        if (kind == 0) continue;\n");
    vsh_text_append(t, "        %s dir = L2.xyz; float factor = 1.0;\n", f3);
    vsh_text_append(t, "        if (kind != 1) {\n");
    vsh_text_append(t, "          %s delta = L2.xyz - eye; float dist = length(delta);\n", f3);
    vsh_text_append(t, "          if (L1.w > 0.0 && dist > L1.w) continue;\n");
    vsh_text_append(t, "          dir = dist <= 1e-8 ? delta : delta / dist;\n");
    // With coefficients 1, 0 and 0.25 and a distance of 2, att is 2 and the light counts half.
    vsh_text_append(t, "          float att = L2.w + L3.x * dist + L3.y * dist * dist;\n");
    vsh_text_append(t, "          factor = att > 1e-8 ? 1.0 / att : 1.0;\n");
    vsh_text_append(t, "        }\n");
    vsh_text_append(t, "        %s amb = L0.xyz; if (hc && ((cfg >> 16) & 3u) == 1u) amb = amb * vc.xyz;\n", f3);
    vsh_text_append(t, "        %s dif = L1.xyz; if (hc && ((cfg >> 18) & 3u) == 1u) dif = dif * vc.xyz;\n", f3);
    vsh_text_append(t, "        sum = sum + (amb + dif * max(0.0, dot(n, dir))) * factor;\n");
    vsh_text_append(t, "      }\n");
    vsh_text_append(t, "      colour = saturate(sum);\n");
    // Alpha is not summed over the lights; it follows the diffuse source.
    vsh_text_append(t, "      alpha = (hc && ((cfg >> 18) & 3u) == 1u) ? vc.w : K(42).x;\n");
    vsh_text_append(t, "    }\n");
    vsh_text_append(t, "    O[3] = %s(saturate(colour), saturate(alpha));\n", f4);
    vsh_text_append(t, "    O[4] = %s(0.0, 0.0, 0.0, 0.0);\n", f4);
    vsh_text_append(t, "    O[9] = V[ta]; O[10] = V[10]; O[11] = V[11]; O[12] = V[12];\n");
    // The fixed-function fog coordinate is 0, as the CPU transform leaves it.
    vsh_text_append(t, "    O[5] = %s(0.0, 0.0, 0.0, 1.0);\n", f4);
    vsh_text_append(t, "  }\n");
}

// Writes one step of the interpreter as text. The braces give each slot its own m, il and operand
// names, while R, O and a0 carry over between slots.
void instruction(VshText& t, const Dialect& d, uint32_t slot, const VshDecoded& f) {
    vsh_text_append(t, "  { // slot %u\n", slot);
    vsh_text_append(t, "    %s m = %s(0.0, 0.0, 0.0, 0.0); %s il = m;\n", d.f4, d.f4, d.f4);
    const struct {
        uint32_t bit;
        const char* name;
        const VshDecodedOperand* op;
    } operands[3] = {{1, "a", &f.a}, {2, "bb", &f.b}, {4, "c", &f.c}};
    for (const auto& o : operands) {
        // An operand is declared when usage lists it, so the expressions below must not name
        // others: mac 3 has usage 5 and may use a and c.
        if (!(f.usage & o.bit)) continue;
        vsh_text_append(t, "    %s %s = ", d.f4, o.name);
        vsh_operand_text(t, *o.op);
        vsh_text_append(t, ";\n");
    }
    switch (f.mac) {
    case 1: case 14: case 15: vsh_text_append(t, "    m = a;\n"); break;
    case 2: vsh_text_append(t, "    m = a * bb;\n"); break;
    case 3: vsh_text_append(t, "    m = a + c;\n"); break;
    case 4: vsh_text_append(t, "    m = a * bb + c;\n"); break;
    case 5: vsh_text_append(t, "    m = m_dp3(a, bb);\n"); break;
    case 6: vsh_text_append(t, "    m = m_dph(a, bb);\n"); break;
    case 7: vsh_text_append(t, "    m = m_dp4(a, bb);\n"); break;
    case 8: vsh_text_append(t, "    m = %s(1.0, a.y * bb.y, a.z, bb.w);\n", d.f4); break;
    case 9: vsh_text_append(t, "    m = m_min(a, bb);\n"); break;
    case 10: vsh_text_append(t, "    m = m_max(a, bb);\n"); break;
    case 11: vsh_text_append(t, "    m = m_slt(a, bb);\n"); break;
    case 12: vsh_text_append(t, "    m = m_sge(a, bb);\n"); break;
    // The operands are already copied to locals, so the new a0 takes effect from the next slot on.
    case 13:
        vsh_text_append(t, d.c_cast ? "    a0 = (int)floor(a.x + 0.001); m = a;\n" : "    a0 = int(floor(a.x + 0.001)); m = a;\n");
        break;
    default: break;
    }
    static const char* const kIlu[8] = {nullptr, "    il = c;\n", "    il = i_rcp(c.x);\n", "    il = i_rcc(c.x);\n",
                                        "    il = i_rsq(c.x);\n", "    il = i_exp(c.x);\n", "    il = i_log(c.x);\n",
                                        "    il = i_lit(c);\n"};
    if (kIlu[f.ilu]) vsh_text_append(t, "%s", kIlu[f.ilu]);
    char mask[5];
    // The MAC write comes before the ILU write, as in the interpreter, so the ILU wins if both
    // target R[1].
    if (f.mac_mask && f.mac_dst != kVshNoRegister) {
        mask_text(f.mac_mask, mask);
        vsh_text_append(t, "    R[%u].%s = m.%s;\n", unsigned{f.mac_dst}, mask, mask);
    }
    if (f.ilu_mask && f.ilu_dst != kVshNoRegister) {
        mask_text(f.ilu_mask, mask);
        vsh_text_append(t, "    R[%u].%s = il.%s;\n", unsigned{f.ilu_dst}, mask, mask);
    }
    // Constant writes (output kind 0) have no place in a shader.
    if (f.out_mask && f.out_kind == 1) {
        mask_text(f.out_mask, mask);
        const char* src = f.out_ilu ? "il" : "m";
        if (f.out_addr == 0) {
            vsh_text_append(t, "    R[12].%s = %s.%s;\n", mask, src, mask);
        } else if (f.out_addr <= 12) {
            vsh_text_append(t, "    O[%u].%s = %s.%s;\n", unsigned{f.out_addr}, mask, src, mask);
        }
    }
    vsh_text_append(t, "  }\n");
}
}  // namespace

VshText vsh_text(char* buf, size_t cap) {
    if (buf && cap) buf[0] = 0;
    return VshText{buf, cap, 0, false};
}

// Overflow is sticky: later appends do nothing, so callers can append freely and test the flag
// once at the end. The text then ends at the last append that fitted.
void vsh_text_append(VshText& t, const char* fmt, ...) {
    if (t.overflow) return;
    if (!t.buf || t.len + 1 >= t.cap) {
        t.overflow = true;
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(t.buf + t.len, t.cap - t.len, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it needed without the terminator, so n equal to the space left
    // is already too long: 3 characters do not fit in 3 bytes.
    if (n < 0 || static_cast<size_t>(n) >= t.cap - t.len) {
        t.overflow = true;
        t.buf[t.len] = 0;  // drop the partial append
        return;
    }
    t.len += static_cast<size_t>(n);
}

void vsh_operand_text(VshText& t, const VshDecodedOperand& op) {
    if (op.neg) vsh_text_append(t, "-");
    switch (op.sel) {
    case 1: vsh_text_append(t, "R[%u]", unsigned{op.index}); break;
    case 2: vsh_text_append(t, "V[%u]", unsigned{op.index}); break;
    default:
        if (op.relative) {
            vsh_text_append(t, "KR(%u, a0)", unsigned{op.index});
        } else {
            // An absolute index is known at generation time, so the fallback to row 0 is settled
            // here; a relative one depends on a0 and goes through KR().
            vsh_text_append(t, "K(%u)", op.index >= kVshConstants ? 0u : unsigned{op.index});
        }
        break;
    }
    if (!op.identity)
        vsh_text_append(t, ".%c%c%c%c", kSwizzle[op.swz[0]], kSwizzle[op.swz[1]], kSwizzle[op.swz[2]],
                        kSwizzle[op.swz[3]]);
}

// Returns 0 without a buffer or when the text did not fit; the buffer may then hold an incomplete
// body.
int nv2a_vsh_generate(const GpuVertexBatch& batch, char* buf, size_t cap, VshDialect dialect) {
    if (!buf || cap == 0) return 0;
    const Dialect& d = dialect == VshDialect::Glsl ? kGlsl : kHlsl;
    VshText t = vsh_text(buf, cap);
    preamble(t, d, batch.input_mask);
    if (batch.fixed_function) {
        fixed_function(t, d);
    } else {
        // Slots become straight-line code up to the final instruction. vsh_decode_instruction
        // leaves direct null, so constants are named by index rather than by address.
        const uint32_t n = batch.count < kVshSlots ? batch.count : kVshSlots;
        for (uint32_t i = 0; i < n; ++i) {
            const VshDecoded ins = vsh_decode_instruction(batch.program[i]);
            instruction(t, d, i, ins);
            if (ins.final) break;
        }
    }
    return t.overflow ? 0 : 1;
}
