// The vertex-program interpreter: fields form, decoded form, cross-check and listing.
#include "host/gpu/gpu_config.h"
#include "host/gpu/vertex_program.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/gpu/nv2a_formats.h"
#include "host/gpu/nv2a_state.h"
#include "host/platform/log.h"

namespace {
constexpr uint32_t bits(uint32_t w, uint32_t lo, uint32_t n) { return (w >> lo) & ((1u << n) - 1); }

const char* const kMacNames[16] = {"nop", "mov", "mul", "add", "mad", "dp3", "dph", "dp4",
                                   "dst", "min", "max", "slt", "sge", "arl", "mac14", "mac15"};
const char* const kIluNames[8] = {"nop", "mov", "rcp", "rcc", "rsq", "exp", "log", "lit"};

// Points into the live constant store, so a write through it is seen by the next read. An index
// past the end yields row 0.
float* constant_row(uint32_t index) {
    Nv2aMethodState& s = nv2a_state();
    return reinterpret_cast<float*>(s.constants[index < kVshConstants ? index : 0]);
}

// Registers of one run.
struct VshRegs {
    float R[13][4];  // R12 is the output position
    // O[0] stays unused: output address 0 goes to R[12] instead, so a program can read its
    // position back as temporary 12.
    float O[13][4];
    int32_t a0;
    void reset() {
        std::memset(R, 0, sizeof(R));
        std::memset(O, 0, sizeof(O));
        // The w of both colours and the four texture coordinates starts at 1, so outputs the
        // program leaves unwritten get alpha 1 and coordinate w 1; fog starts at all zeros.
        for (int o : {3, 4, 9, 10, 11, 12}) O[o][3] = 1.0f;
        a0 = 0;
    }
};

// Bit 3 is x and bit 0 is w: mask 0xA writes x and z and leaves y and w as they were.
void masked_write(float* dst, const float* src, uint32_t mask) {
    if (mask & 8) dst[0] = src[0];
    if (mask & 4) dst[1] = src[1];
    if (mask & 2) dst[2] = src[2];
    if (mask & 1) dst[3] = src[3];
}

// out must not overlap r: components stored early would be read again by later selectors.
void swizzle(float* out, const float* r, const uint8_t swz[4], bool neg) {
    for (int i = 0; i < 4; ++i) out[i] = neg ? -r[swz[i]] : r[swz[i]];
}

// Fills all four components of m; the callers apply the masks. Op 13 alone touches a0, and op 3
// adds C rather than B.
void mac_op(uint32_t op, const float* A, const float* B, const float* C, float* m, int32_t* a0) {
    switch (op) {
    case 2: for (int i = 0; i < 4; ++i) m[i] = A[i] * B[i]; break;
    case 3: for (int i = 0; i < 4; ++i) m[i] = A[i] + C[i]; break;
    case 4: for (int i = 0; i < 4; ++i) m[i] = A[i] * B[i] + C[i]; break;
    case 5: {
        const float d = A[0] * B[0] + A[1] * B[1] + A[2] * B[2];
        m[0] = m[1] = m[2] = m[3] = d;
        break;
    }
    case 6: {
        const float d = A[0] * B[0] + A[1] * B[1] + A[2] * B[2] + B[3];
        m[0] = m[1] = m[2] = m[3] = d;
        break;
    }
    case 7: {
        const float d = A[0] * B[0] + A[1] * B[1] + A[2] * B[2] + A[3] * B[3];
        m[0] = m[1] = m[2] = m[3] = d;
        break;
    }
    // Distance vector: with A.y = A.z = d*d and B.y = B.w = 1/d the result is (1, d, d*d, 1/d).
    case 8: m[0] = 1.0f; m[1] = A[1] * B[1]; m[2] = A[2]; m[3] = B[3]; break;
    // Comparisons with NaN are false, so min and max return B when either side is NaN, and slt and
    // sge return 0.
    case 9: for (int i = 0; i < 4; ++i) m[i] = A[i] < B[i] ? A[i] : B[i]; break;
    case 10: for (int i = 0; i < 4; ++i) m[i] = A[i] > B[i] ? A[i] : B[i]; break;
    case 11: for (int i = 0; i < 4; ++i) m[i] = A[i] < B[i] ? 1.0f : 0.0f; break;
    case 12: for (int i = 0; i < 4; ++i) m[i] = A[i] >= B[i] ? 1.0f : 0.0f; break;
    case 13: *a0 = vsh_address_from_float(A[0]); std::memcpy(m, A, 16); break;
    default: std::memcpy(m, A, 16); break;  // nop, mov, 14, 15
    }
}

void ilu_op(uint32_t op, const float* C, float* il) {
    const float x = C[0];
    float r;
    switch (op) {
    // Both +0 and -0 give +infinity; a plain division would give -infinity for -0.
    case 2: r = x == 0.0f ? INFINITY : 1.0f / x; break;
    case 3: {
        r = 1.0f / x;
        // The sign is kept while the magnitude is held between lo and hi: x = 0 ends at hi, an
        // infinite x at lo.
        const float lo = 5.42101e-20f, hi = 1.884467e19f;
        if (std::fabs(r) < lo) r = std::copysign(lo, r);
        else if (std::fabs(r) > hi) r = std::copysign(hi, r);
        break;
    }
    case 4: r = 1.0f / std::sqrt(std::fabs(x)); break;
    case 5: {
        // x = 2.5 yields (4, 0.5, about 5.657, 1).
        const float fl = std::floor(x);
        il[0] = std::exp2(fl);
        il[1] = x - fl;
        il[2] = std::exp2(x);
        il[3] = 1.0f;
        return;
    }
    case 6: {
        const float a = std::fabs(x);
        // Zero is handled apart because the general path would compute 0 / exp2(-infinity), which
        // is 0 / 0 and gives NaN.
        if (a == 0.0f) {
            il[0] = il[2] = -INFINITY;
            il[1] = il[3] = 1.0f;
            return;
        }
        const float l = std::log2(a), e = std::floor(l);
        il[0] = e;
        il[1] = a / std::exp2(e);
        il[2] = l;
        il[3] = 1.0f;
        return;
    }
    case 7: {
        // C.w is the specular exponent, clamped before pow. The specular term needs C.x above 0,
        // and a negative C.y counts as 0, so pow gets no negative base.
        const float pw = C[3] < -127.9961f ? -127.9961f : (C[3] > 127.9961f ? 127.9961f : C[3]);
        il[0] = 1.0f;
        il[1] = C[0] > 0.0f ? C[0] : 0.0f;
        il[2] = C[0] > 0.0f ? std::pow(C[1] > 0.0f ? C[1] : 0.0f, pw) : 0.0f;
        il[3] = 1.0f;
        return;
    }
    default: std::memcpy(il, C, 16); return;  // nop, mov
    }
    il[0] = il[1] = il[2] = il[3] = r;
}

// Kind 1 writes an output register, and addresses above 12 are dropped. Kind 0 writes the live
// constant store, so later instructions and vertices see the value; it is dropped without
// constant_write_enable or past the last constant.
void output_write(VshRegs& g, uint32_t kind, uint32_t addr, uint32_t mask, const float* src) {
    if (!mask) return;
    if (kind == 1) {
        if (addr == 0) masked_write(g.R[12], src, mask);
        else if (addr <= 12) masked_write(g.O[addr], src, mask);
        return;
    }
    if (nv2a_state().constant_write_enable && addr < kVshConstants) masked_write(constant_row(addr), src, mask);
}

// Builds the record once the final instruction has run. The two colours are clamped to 0..1;
// position, fog and texture coordinates are copied unchanged. point_size may be null.
void finish(const VshRegs& g, TransformedVertex* out, float* point_size) {
    float* f = out->f;
    std::memcpy(f + tv::kPos, g.R[12], 16);
    for (int i = 0; i < 4; ++i) {
        f[tv::kDiffuse + i] = clamp01(g.O[3][i]);
        f[tv::kSpecular + i] = clamp01(g.O[4][i]);
    }
    std::memcpy(f + tv::kFog, g.O[5], 16);
    if (point_size) *point_size = g.O[6][0];
    for (int k = 0; k < 4; ++k) std::memcpy(f + tv::kTex + 4 * k, g.O[9 + k], 16);
}

// Field form: the operand value straight from the instruction bits.
void field_operand(const VshRegs& g, const Float4* in, const VshInstruction& f, uint32_t sel, uint32_t temp,
                   const uint32_t swz[4], uint32_t neg, float* out) {
    const float* r;
    if (sel == 1) {
        // Temporaries 13 to 15 have no row in R and read as R[0].
        r = g.R[temp == 12 ? 12 : (temp > 12 ? 0 : temp)];
    } else if (sel == 2) {
        r = &in[f.input_index].x;
    } else {
        // Signed 64-bit, so a negative sum fails the range test instead of wrapping. With
        // const_index 5, a0 = -3 reads row 2, while a0 = -10 gives -5 and reads row 0.
        const int64_t idx = f.relative ? int64_t{g.a0} + f.const_index : int64_t{f.const_index};
        r = constant_row(idx >= 0 && idx < kVshConstants ? static_cast<uint32_t>(idx) : 0);
    }
    const uint8_t s8[4] = {uint8_t(swz[0]), uint8_t(swz[1]), uint8_t(swz[2]), uint8_t(swz[3])};
    swizzle(out, r, s8, neg != 0);
}

struct VshSwitches {
    bool dump = false, check = false, fields = false;
};
// Derived at the first run after each hand-in of the configuration (the raster threads may ask
// together: one of them derives).
DecidedPerGeneration g_vsh_switches_decided;
VshSwitches g_vsh_switches;
const VshSwitches& vsh_switches() {
    decide_per_gpu_config(g_vsh_switches_decided, [] {
        VshSwitches v;
        const GpuConfig& c = gpu_config();
        v.dump = c.vsh_dump;
        // The dump wins over the check, and both win over the setting that turns decoding off. A
        // dump also forces the field form.
        v.check = !v.dump && c.vsh_check;
        v.fields = v.dump || (!v.check && c.vsh_decoded_off);
        g_vsh_switches = v;
    });
    return g_vsh_switches;
}

// The program from `slot` up to its final instruction (or the last slot), hashed the way the
// GPU vertex-program batch identifies programs.
uint32_t program_hash(uint32_t slot) {
    const Nv2aMethodState& s = nv2a_state();
    if (slot >= kVshSlots) return gvs_fnv1a(nullptr, 0);
    uint32_t end = slot;
    while (end + 1 < kVshSlots && !(s.program[end][3] & 1)) ++end;
    return gvs_fnv1a(&s.program[slot][0], (end - slot + 1) * 4);
}

// Lists a program when its hash is new, so switching between programs does not repeat listings.
// After 16 distinct programs nothing more is listed.
void dump_once_per_program() {
    static uint32_t seen[16];
    static uint32_t seen_count = 0;
    if (seen_count >= 16) return;
    const uint32_t start = nv2a_state().program_start;
    const uint32_t h = program_hash(start);
    for (uint32_t i = 0; i < seen_count; ++i)
        if (seen[i] == h) return;
    seen[seen_count++] = h;
    vsh_disassemble(start);
}

VshProgram g_program;
}  // namespace

bool vsh_dump_enabled() { return vsh_switches().dump; }

void vsh_dump_constant(uint32_t index) {
    static uint32_t printed = 0;
    if (printed >= 96) return;
    ++printed;
    const float* c = constant_row(index);
    LOG_INFO(gpu, "[VSH] c[%u] = %.6g %.6g %.6g %.6g", index, c[0], c[1], c[2], c[3]);
}

void vsh_dump_dropped_constant(uint32_t index) {
    static uint32_t printed = 0;
    if (printed >= 8) return;
    ++printed;
    LOG_INFO(gpu, "[VSH] constant write DROPPED (c[%u] >= %u)", index, kVshConstants);
}

// The 0.001 lets a value just below an integer count as that integer: 2.9995 gives 3, 2.99 gives 2
// and -0.5 gives -1.
int32_t vsh_address_from_float(float x) {
    const float v = std::floor(x + 0.001f);
    // NaN would pass both range tests below, and converting it to an integer is undefined, so it
    // is caught first.
    if (std::isnan(v)) return 0;
    // Anything this far out reads constant 0 whatever the constant index.
    if (v < -4096.0f) return -4096;
    if (v > 4096.0f) return 4096;
    return static_cast<int32_t>(v);
}

const float* vsh_constant(uint32_t index) { return constant_row(index); }

// Each swizzle has its x selector in the highest bits, so a low byte of 0x1B (00 01 10 11) in w[1]
// means xyzw for operand A.
VshInstruction vsh_instruction(const uint32_t w[4]) {
    VshInstruction f;
    const uint32_t w1 = w[1], w2 = w[2], w3 = w[3];
    f.ilu = bits(w1, 25, 3);
    f.mac = bits(w1, 21, 4);
    f.const_index = bits(w1, 13, 8);
    f.input_index = bits(w1, 9, 4);
    f.a_neg = bits(w1, 8, 1);
    f.a_swz[0] = bits(w1, 6, 2);
    f.a_swz[1] = bits(w1, 4, 2);
    f.a_swz[2] = bits(w1, 2, 2);
    f.a_swz[3] = bits(w1, 0, 2);
    f.a_temp = bits(w2, 28, 4);
    f.a_sel = bits(w2, 26, 2);
    f.b_neg = bits(w2, 25, 1);
    f.b_swz[0] = bits(w2, 23, 2);
    f.b_swz[1] = bits(w2, 21, 2);
    f.b_swz[2] = bits(w2, 19, 2);
    f.b_swz[3] = bits(w2, 17, 2);
    f.b_temp = bits(w2, 13, 4);
    f.b_sel = bits(w2, 11, 2);
    f.c_neg = bits(w2, 10, 1);
    f.c_swz[0] = bits(w2, 8, 2);
    f.c_swz[1] = bits(w2, 6, 2);
    f.c_swz[2] = bits(w2, 4, 2);
    f.c_swz[3] = bits(w2, 2, 2);
    // This field straddles two words: its upper two bits end w2 and its lower two begin w3. Bits
    // 10 and 01 give 9.
    f.c_temp = (bits(w2, 0, 2) << 2) | bits(w3, 30, 2);
    f.c_sel = bits(w3, 28, 2);
    f.mac_mask = bits(w3, 24, 4);
    f.temp_dst = bits(w3, 20, 4);
    f.ilu_mask = bits(w3, 16, 4);
    f.out_mask = bits(w3, 12, 4);
    f.out_kind = bits(w3, 11, 1);
    f.out_addr = bits(w3, 3, 8);
    f.out_ilu = bits(w3, 2, 1);
    f.relative = bits(w3, 1, 1);
    f.final = bits(w3, 0, 1);
    return f;
}

// Must cover what mac_op and ilu_op read, since the run loops leave an unlisted operand at zero.
// mac 4 gives 7, mac 3 gives 5, and mac 0 with ilu 2 gives 4.
uint32_t vsh_operand_usage(uint32_t mac, uint32_t ilu) {
    uint32_t u = 0;
    if (mac != 0) u |= 1;
    if (mac == 2 || (mac >= 4 && mac <= 12)) u |= 2;
    if (mac == 3 || mac == 4 || ilu != 0) u |= 4;
    return u;
}

// Extracts the fields from the method state on each run, so it needs no cache. Without a final
// instruction it returns 0 and leaves out and point_size untouched.
int vsh_run_fields(const Float4 in[16], TransformedVertex* out, float* point_size) {
    const Nv2aMethodState& s = nv2a_state();
    VshRegs g;
    g.reset();
    for (uint32_t slot = s.program_start; slot < kVshSlots; ++slot) {
        const VshInstruction f = vsh_instruction(s.program[slot]);
        const uint32_t use = vsh_operand_usage(f.mac, f.ilu);
        // Operands start at zero because a nop still copies A or C into its result, which an
        // output write may then store.
        float A[4] = {}, B[4] = {}, C[4] = {}, m[4], il[4];
        // The operands are read before a register is written, so an instruction can use its own
        // destination as a source.
        if (use & 1) field_operand(g, in, f, f.a_sel, f.a_temp, f.a_swz, f.a_neg, A);
        if (use & 2) field_operand(g, in, f, f.b_sel, f.b_temp, f.b_swz, f.b_neg, B);
        if (use & 4) field_operand(g, in, f, f.c_sel, f.c_temp, f.c_swz, f.c_neg, C);
        mac_op(f.mac, A, B, C, m, &g.a0);
        ilu_op(f.ilu, C, il);
        if (f.mac != 0 && f.mac != 13 && f.temp_dst <= 12) masked_write(g.R[f.temp_dst], m, f.mac_mask);
        if (f.ilu != 0) {
            // With both units at work temp_dst belongs to the MAC and the ILU writes R[1]; alone,
            // the ILU uses temp_dst. The ILU write comes second and wins if both name R[1].
            if (f.mac != 0) masked_write(g.R[1], il, f.ilu_mask);
            else if (f.temp_dst <= 12) masked_write(g.R[f.temp_dst], il, f.ilu_mask);
        }
        output_write(g, f.out_kind, f.out_addr, f.out_mask, f.out_ilu ? il : m);
        if (f.final) {
            finish(g, out, point_size);
            return 1;
        }
    }
    return 0;
}

// Settles once what vsh_run_fields decides on each run: dropped writes become a zero mask or
// kVshNoRegister. The two forms must agree bit for bit, as nv2a_vsh_interp can compare them.
VshDecoded vsh_decode_instruction(const uint32_t w[4]) {
    const VshInstruction f = vsh_instruction(w);
    VshDecoded d;
    d.mac = uint8_t(f.mac);
    d.ilu = uint8_t(f.ilu);
    d.mac_mask = (f.mac == 0 || f.mac == 13) ? 0 : uint8_t(f.mac_mask);
    d.ilu_mask = f.ilu == 0 ? 0 : uint8_t(f.ilu_mask);
    d.mac_dst = f.temp_dst > 12 ? kVshNoRegister : uint8_t(f.temp_dst);
    // Reads d.mac_dst, which must be set first; an ILU alone thus inherits kVshNoRegister.
    d.ilu_dst = f.mac != 0 ? 1 : d.mac_dst;
    d.out_mask = uint8_t(f.out_mask);
    d.out_kind = uint8_t(f.out_kind);
    d.out_addr = uint16_t(f.out_addr);
    d.out_ilu = uint8_t(f.out_ilu);
    d.usage = uint8_t(vsh_operand_usage(f.mac, f.ilu));
    d.final = uint8_t(f.final);
    auto operand = [&](VshDecodedOperand& o, uint32_t sel, uint32_t temp, const uint32_t swz[4], uint32_t neg) {
        // Selector 0 reads a constant just as 3 does, so both become 3.
        o.sel = uint8_t(sel == 0 ? 3 : sel);
        o.neg = uint8_t(neg);
        o.relative = uint8_t(f.relative);
        o.direct = nullptr;
        if (o.sel == 1) o.index = uint8_t(temp > 12 ? 0 : temp);
        else if (o.sel == 2) o.index = uint8_t(f.input_index);
        else o.index = uint8_t(f.const_index);
        for (int i = 0; i < 4; ++i) o.swz[i] = uint8_t(swz[i]);
        o.identity = swz[0] == 0 && swz[1] == 1 && swz[2] == 2 && swz[3] == 3;
    };
    operand(d.a, f.a_sel, f.a_temp, f.a_swz, f.a_neg);
    operand(d.b, f.b_sel, f.b_temp, f.b_swz, f.b_neg);
    operand(d.c, f.c_sel, f.c_temp, f.c_swz, f.c_neg);
    return d;
}

void vsh_decode_reset() { g_program.valid = false; }

const VshProgram& vsh_decode() {
    const Nv2aMethodState& s = nv2a_state();
    VshProgram& p = g_program;
    // The generation is the sole key: new program words or a new start slot are noticed only when
    // program_generation moves. Constant changes need no rebuild, as operands point at live rows.
    if (p.valid && p.generation == s.program_generation) return p;
    p.count = 0;
    for (uint32_t slot = s.program_start; slot < kVshSlots; ++slot) {
        VshDecoded& d = p.ins[p.count++];
        d = vsh_decode_instruction(s.program[slot]);
        // Absolute constants get their row address here, which saves the range test on each run;
        // relative ones depend on a0.
        for (VshDecodedOperand* o : {&d.a, &d.b, &d.c})
            if (o->sel == 3 && !o->relative) o->direct = constant_row(o->index);
        if (d.final) break;
    }
    p.generation = s.program_generation;
    p.valid = true;
    return p;
}

namespace {
inline void decoded_operand(const VshRegs& g, const Float4* in, const VshDecodedOperand& o, float* out) {
    const float* r;
    if (o.direct) {
        r = o.direct;
    } else if (o.sel == 1) {
        r = g.R[o.index];
    } else if (o.sel == 2) {
        r = &in[o.index].x;
    } else {
        // Meant for relative constants, as vsh_decode gives absolute ones a direct row. An
        // absolute constant without that row would have a0 added here.
        const int64_t idx = int64_t{g.a0} + o.index;
        r = constant_row(idx >= 0 && idx < kVshConstants ? static_cast<uint32_t>(idx) : 0);
    }
    if (o.identity && !o.neg) {
        std::memcpy(out, r, 16);
        return;
    }
    swizzle(out, r, o.swz, o.neg != 0);
}
}  // namespace

// Keeps the order of vsh_run_fields: read operands, compute, write the MAC temporary, the ILU
// temporary, then the output.
int vsh_run_decoded(const Float4 in[16], TransformedVertex* out, float* point_size) {
    const VshProgram& p = vsh_decode();
    VshRegs g;
    g.reset();
    for (uint32_t i = 0; i < p.count; ++i) {
        const VshDecoded& d = p.ins[i];
        float A[4] = {}, B[4] = {}, C[4] = {}, m[4], il[4];
        if (d.usage & 1) decoded_operand(g, in, d.a, A);
        if (d.usage & 2) decoded_operand(g, in, d.b, B);
        if (d.usage & 4) decoded_operand(g, in, d.c, C);
        mac_op(d.mac, A, B, C, m, &g.a0);
        ilu_op(d.ilu, C, il);
        if (d.mac_mask && d.mac_dst != kVshNoRegister) masked_write(g.R[d.mac_dst], m, d.mac_mask);
        if (d.ilu_mask && d.ilu_dst != kVshNoRegister) masked_write(g.R[d.ilu_dst], il, d.ilu_mask);
        output_write(g, d.out_kind, d.out_addr, d.out_mask, d.out_ilu ? il : m);
        if (d.final) {
            finish(g, out, point_size);
            return 1;
        }
    }
    return 0;
}

// A dump lists the program and runs the field form. A check runs both forms and hands back the
// field result.
int nv2a_vsh_interp(const Float4 in[16], TransformedVertex* out, float* point_size) {
    const VshSwitches& sw = vsh_switches();
    if (sw.dump) dump_once_per_program();
    if (sw.fields) return vsh_run_fields(in, out, point_size);
    if (!sw.check) return vsh_run_decoded(in, out, point_size);
    // A program that can write constants would change the input of the second run, so the field
    // form runs alone.
    if (nv2a_state().constant_write_enable) return vsh_run_fields(in, out, point_size);

    static uint32_t differences = 0;
    static uint64_t identical = 0;
    TransformedVertex dec;
    float size_f = 0.0f, size_d = 0.0f;  // the point size is compared too, though not in the record
    const int rf = vsh_run_fields(in, out, &size_f);
    const int rd = vsh_run_decoded(in, &dec, &size_d);
    if (point_size) *point_size = size_f;
    // Compared by bits: 0 and -0 differ, while NaNs with equal bits match. When neither run
    // finished, the records were not filled and are not compared.
    if (rf != rd ||
        (rf && (std::memcmp(out->f, dec.f, sizeof(dec.f)) != 0 || std::memcmp(&size_f, &size_d, sizeof(float)) != 0))) {
        if (differences++ < 16) {
            const float* a = out->f;
            const float* b = dec.f;
            LOG_INFO(gpu, "[VSH-CHECK] decoded run differs (fields %d, decoded %d): pos %g %g %g %g vs %g %g %g %g",
                         rf, rd, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
        }
        return rf;
    }
    ++identical;
    // x & (x - 1) is 0 for powers of two, so this logs at 1024, 2048, 4096 and so on.
    if (identical >= 1024 && (identical & (identical - 1)) == 0)
        LOG_INFO(gpu, "[VSH-CHECK] %llu runs identical", static_cast<unsigned long long>(identical));
    return rf;
}

// Selectors other than 1 and 2 print as constants. Register numbers print as encoded, so R13 to
// R15 can appear.
void vsh_listing_operand(char* buf, uint32_t size, uint32_t sel, uint32_t temp, uint32_t input, uint32_t constant,
                      uint32_t relative, uint32_t neg, const uint32_t swz[4]) {
    char reg[32];
    if (sel == 1) std::snprintf(reg, sizeof(reg), "R%u", temp);
    else if (sel == 2) std::snprintf(reg, sizeof(reg), "v%u", input);
    else std::snprintf(reg, sizeof(reg), "c[%s%u]", relative ? "a0.x+" : "", constant);
    static const char kLetters[] = "xyzw";
    char text[48];
    const int n = std::snprintf(text, sizeof(text), "%s%s", neg ? "-" : "", reg);
    if (n >= 0 && n + 5 < 40)
        std::snprintf(text + n, sizeof(text) - n, ".%c%c%c%c", kLetters[swz[0]], kLetters[swz[1]], kLetters[swz[2]],
                      kLetters[swz[3]]);
    std::snprintf(buf, size, "%s", text);
}

void vsh_disassemble(uint32_t slot) {
    const Nv2aMethodState& s = nv2a_state();
    LOG_INFO(gpu, "[VSH] program at slot %u:", slot);
    for (; slot < kVshSlots; ++slot) {
        const VshInstruction f = vsh_instruction(s.program[slot]);
        char a[48], b[48], c[48];
        vsh_listing_operand(a, sizeof(a), f.a_sel, f.a_temp, f.input_index, f.const_index, f.relative, f.a_neg, f.a_swz);
        vsh_listing_operand(b, sizeof(b), f.b_sel, f.b_temp, f.input_index, f.const_index, f.relative, f.b_neg, f.b_swz);
        vsh_listing_operand(c, sizeof(c), f.c_sel, f.c_temp, f.input_index, f.const_index, f.relative, f.c_neg, f.c_swz);
        // Operands the instruction does not read are printed too. Masks are hexadecimal with x as
        // 8, so C means x and y.
        LOG_INFO(gpu, "[VSH] %3u %-4s %-4s A=%s B=%s C=%s  R%u mac%X ilu%X out%s%u m%X%s%s", slot,
                     kMacNames[f.mac], kIluNames[f.ilu], a, b, c, f.temp_dst, f.mac_mask, f.ilu_mask,
                     f.out_kind ? "o" : "c", f.out_addr, f.out_mask, f.out_ilu ? " ilu" : " mac",
                     f.final ? " FINAL" : "");
        if (f.final) break;
    }
}
