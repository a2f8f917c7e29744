// Register combiners on the CPU.
#include "host/gpu/combiners.h"
#include "host/gpu/pixel_types.h"

#include <algorithm>
#include <cstring>

#include "host/gpu/raster_shading.h"
#include "host/gpu/texture.h"

namespace {
// Evaluates the combiners for one pixel in two steps: rc_compile unpacks the state words into an
// RcProgram, and rc_run plays it over a local file of sixteen RGBA registers, stage after stage,
// then through the final combiner. Stages pass values on only through that file, so their order
// matters. rc_shading_capture keeps the last compiled program in unlocked globals, which ties it
// to one thread; the other entry points compile into locals or take a captured RcShading.
constexpr int kZero = 0, kConst0 = 1, kConst1 = 2, kFog = 3, kDiffuse = 4, kSpecular = 5, kTex0 = 8, kSpare0 = 12,
              kSumReg = 14, kProdReg = 15;

// valid tells a slot never filled from one that holds word 0.
struct ConstantEntry {
    bool valid;
    uint32_t word;
    float v[4];
};

// A NaN passes through, since both of std::clamp's comparisons are false for it.
inline float clamp_unit(float v) { return std::clamp(v, -1.0f, 1.0f); }

// rc_map_input_scalar, inlined into the evaluation.
inline float map_scalar(float x, uint32_t input) {
    // Mappings 0 to 5 see negatives as 0; 6 and 7 keep the sign. With x = -0.25, input 0x40
    // (mapping 2) gives 2 * 0 - 1 = -1, while 0xC0 (mapping 6) gives -0.25.
    const float p = std::max(x, 0.0f);
    switch ((input >> 5) & 7) {
    case 0: return p;
    case 1: return 1.0f - std::min(p, 1.0f);
    case 2: return 2 * p - 1.0f;
    case 3: return 1.0f - 2 * p;
    case 4: return p - 0.5f;
    case 5: return 0.5f - p;
    case 6: return x;
    default: return -x;
    }
}

// Bits 0-3 name the register, bit 4 picks its alpha, bits 5-7 the mapping: 0x38 is one minus
// texture 0's alpha, in all three channels.
inline void map_rgb(const float regs[16][4], uint32_t input, float out[3]) {
    const float* r = regs[input & 15];
    for (int k = 0; k < 3; ++k) out[k] = map_scalar((input & 0x10) ? r[3] : r[k], input);
}

// Scale and bias of an output word's flags (bits 3-5), then the clamp to [-1, 1].
inline float scale_bias(float x, uint32_t flags) {
    // Codes 0x28 and 0x38 leave x unscaled. With 0x18, 0.75 becomes 2 * 0.25 = 0.5; with 0x20, 0.5
    // becomes 2 and is clamped to 1.
    switch (flags & 0x38) {
    case 0x08: x = x - 0.5f; break;
    case 0x10: x = 2 * x; break;
    case 0x18: x = 2 * (x - 0.5f); break;
    case 0x20: x = 4 * x; break;
    case 0x30: x = x / 2; break;
    default: break;
    }
    return clamp_unit(x);
}

// Without bit 4 an alpha input reads the register's blue, not its alpha.
inline float map_alpha_input(const float regs[16][4], uint32_t input) {
    const float* r = regs[input & 15];
    return map_scalar((input & 0x10) ? r[3] : r[2], input);
}

void copy4(float dst[4], const float src[4]) { std::memcpy(dst, src, 4 * sizeof(float)); }

// Reads every input, colour and alpha, before the first write, so a stage may name the same
// register as source and destination.
inline void run_stage(const RcStage& st, bool mux_msb, float regs[16][4]) {
    std::fill(regs[kZero], regs[kZero] + 4, 0.0f);
    // Loaded again for each stage: constants can differ per stage, and an earlier stage may have
    // written to registers 1 or 2.
    copy4(regs[kConst0], st.c0);
    copy4(regs[kConst1], st.c1);
    const float spare_alpha = regs[kSpare0][3];
    // Uses the alpha left by the previous stage. An alpha of 0.25 selects AB by the first test,
    // but CD by the second, as 63.75 truncates to 63, which is odd.
    const bool mux = mux_msb ? spare_alpha >= 0.5f : (static_cast<int>(spare_alpha * 255) & 1) != 0;

    // Colour.
    const uint32_t cflags = st.cflags;
    float a[3], b[3], c[3], d[3];
    map_rgb(regs, st.rgb_in[0], a);
    map_rgb(regs, st.rgb_in[1], b);
    map_rgb(regs, st.rgb_in[2], c);
    map_rgb(regs, st.rgb_in[3], d);
    float ab[3], cd[3], sum[3];
    const float dot_ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const float dot_cd = c[0] * d[0] + c[1] * d[1] + c[2] * d[2];
    for (int k = 0; k < 3; ++k) {
        ab[k] = (cflags & 2) ? dot_ab : a[k] * b[k];
        cd[k] = (cflags & 1) ? dot_cd : c[k] * d[k];
    }
    for (int k = 0; k < 3; ++k) {
        // The sum must use the products before they are scaled. With flag 0x08 and both products
        // 0.5, it is 1 - 0.5 = 0.5; from biased products it would be -0.5.
        sum[k] = (cflags & 4) ? (mux ? cd[k] : ab[k]) : ab[k] + cd[k];
        ab[k] = scale_bias(ab[k], cflags);
        cd[k] = scale_bias(cd[k], cflags);
        sum[k] = scale_bias(sum[k], cflags);
    }

    // Alpha.
    const uint32_t aflags = st.aflags;
    const float aa = map_alpha_input(regs, st.alpha_in[0]), ba = map_alpha_input(regs, st.alpha_in[1]);
    const float ca = map_alpha_input(regs, st.alpha_in[2]), da = map_alpha_input(regs, st.alpha_in[3]);
    float ab_a = aa * ba, cd_a = ca * da;
    float sum_a = (aflags & 4) ? (mux ? cd_a : ab_a) : ab_a + cd_a;
    ab_a = scale_bias(ab_a, aflags);
    cd_a = scale_bias(cd_a, aflags);
    sum_a = scale_bias(sum_a, aflags);

    // Writes, in order; a later write to the same register wins.
    auto write_rgb = [&](uint32_t dst, const float v[3], bool blue_to_alpha) {
        // Destination 0 discards the result, which also keeps the zero register at zero.
        if (!dst) return;
        std::copy(v, v + 3, regs[dst]);
        if (blue_to_alpha) regs[dst][3] = v[2];
    };
    write_rgb(st.ab, ab, cflags & 0x80);
    write_rgb(st.cd, cd, cflags & 0x40);
    write_rgb(st.sum, sum, false);
    // Alpha results go last, so they replace a blue value copied to the same register's alpha.
    if (st.a_ab) regs[st.a_ab][3] = ab_a;
    if (st.a_cd) regs[st.a_cd][3] = cd_a;
    if (st.a_sum) regs[st.a_sum][3] = sum_a;
}

// The program of the last capture and the words it was compiled from (the push-buffer thread's).
RcProgram g_program;
CombinerState g_program_words;
// Needed because the zero-initialised words would otherwise match an all-zero state before
// anything was compiled.
bool g_program_ready = false;
}  // namespace

// Word layout: 0-7 colour inputs, 8-15 alpha inputs, 16-23 colour outputs, 24-31 alpha outputs,
// 32-39 and 40-47 constants 0 and 1, 48-51 the final combiner, 52 control, 53 texture modes. Stage
// entries past the count are left untouched.
void rc_compile(const CombinerState& cs, RcProgram* p) {
    const uint32_t control = cs.w[52];
    // Capped at the size of the stage array; a count of 0 leaves only the final combiner.
    p->stages = std::min<uint32_t>(control & 0xFF, 8);
    p->mux_msb = (control & 0x100) != 0;
    p->spare_alpha_from_texture = (cs.w[53] & 31) != 0;
    for (uint32_t i = 0; i < p->stages; ++i) {
        RcStage& st = p->stage[i];
        const uint32_t cin = cs.w[i], cout = cs.w[16 + i], ain = cs.w[8 + i], aout = cs.w[24 + i];
        for (int k = 0; k < 4; ++k) {
            // Input A is the top byte: 0x04082000 gives A diffuse, B texture 0, C the inverted
            // zero register (1) and D zero.
            st.rgb_in[k] = (cin >> (24 - 8 * k)) & 0xFF;
            st.alpha_in[k] = (ain >> (24 - 8 * k)) & 0xFF;
        }
        st.cflags = cout >> 12;
        st.aflags = aout >> 12;
        st.ab = (cout >> 4) & 15;
        st.cd = cout & 15;
        // An output word of 0xC00 sends the sum to spare 0 and discards AB and CD.
        st.sum = (cout >> 8) & 15;
        st.a_ab = (aout >> 4) & 15;
        st.a_cd = aout & 15;
        st.a_sum = (aout >> 8) & 15;
        // Copied at once, because a later lookup may overwrite the cache slot. With the control
        // bit clear, all stages share the first constant word.
        copy4(st.c0, rc_constant_cached(cs.w[32 + ((control & 0x1000) ? i : 0)]));
        copy4(st.c1, rc_constant_cached(cs.w[40 + ((control & 0x10000) ? i : 0)]));
    }
    p->f0 = cs.w[48];
    p->f1 = cs.w[49];
    p->final_is_spare = p->f0 == 0 && p->f1 == 0;
    argb_to_floats(cs.w[50], p->fc0);
    argb_to_floats(cs.w[51], p->fc1);
}

void rc_run(const RcProgram& p, const float diffuse[4], const float specular[4], const float fog[4],
            const float textures[16], float out[4]) {
    // Zeroed so that a register read before it is written gives 0.
    float regs[16][4] = {};
    copy4(regs[kFog], fog);
    copy4(regs[kDiffuse], diffuse);
    copy4(regs[kSpecular], specular);
    for (int t = 0; t < 4; ++t) copy4(regs[kTex0 + t], textures + 4 * t);
    regs[kSpare0][3] = p.spare_alpha_from_texture ? textures[3] : 1.0f;

    for (uint32_t i = 0; i < p.stages; ++i) run_stage(p.stage[i], p.mux_msb, regs);

    if (p.final_is_spare) {
        for (int k = 0; k < 4; ++k) out[k] = clamp01(regs[kSpare0][k]);
        return;
    }
    const uint32_t f0 = p.f0, f1 = p.f1;
    // Must follow the stages, which leave their own constants in these registers.
    copy4(regs[kConst0], p.fc0);
    copy4(regs[kConst1], p.fc1);
    for (int k = 0; k < 3; ++k) {
        const float spare = (f1 & 0x20) ? 1.0f - regs[kSpare0][k] : regs[kSpare0][k];
        const float specular_term = (f1 & 0x40) ? 1.0f - regs[kSpecular][k] : regs[kSpecular][k];
        // Unclamped, the sum can exceed 1: 0.75 + 0.5 stays 1.25 without the 0x80 flag.
        regs[kSumReg][k] = (f1 & 0x80) ? clamp01(spare + specular_term) : spare + specular_term;
    }
    regs[kSumReg][3] = 0.0f;
    float e[3], f[3];
    // E and F come after the sum register is set and before the product register, so they can read
    // the former; A to D can read both.
    map_rgb(regs, f1 >> 24, e);
    map_rgb(regs, (f1 >> 16) & 0xFF, f);
    for (int k = 0; k < 3; ++k) regs[kProdReg][k] = e[k] * f[k];
    regs[kProdReg][3] = 0.0f;
    float a[3], b[3], c[3], d[3];
    map_rgb(regs, f0 >> 24, a);
    map_rgb(regs, (f0 >> 16) & 0xFF, b);
    map_rgb(regs, (f0 >> 8) & 0xFF, c);
    map_rgb(regs, f0 & 0xFF, d);
    // Blends C towards B by A, then adds D: A = 0.25, B = 1, C = 0.5, D = 0 gives 0.375 + 0.25 =
    // 0.625.
    for (int k = 0; k < 3; ++k) out[k] = clamp01((1.0f - a[k]) * c[k] + d[k] + b[k] * a[k]);
    out[3] = clamp01(map_alpha_input(regs, (f1 >> 8) & 0xFF));
}

float rc_map_input_scalar(float x, uint32_t input) { return map_scalar(x, input); }

void rc_map_input_rgb(const float regs[16][4], uint32_t input, float out[3]) { map_rgb(regs, input, out); }

// The slot comes from the low four bits of each byte, so different words can collide and replace
// each other. Use or copy the result before the thread's next call.
const float* rc_constant_cached(uint32_t w) {
    thread_local ConstantEntry cache[16] = {};
    ConstantEntry& e = cache[((w >> 16) ^ (w >> 24) ^ (w >> 8) ^ w) & 15];
    if (!e.valid || e.word != w) {
        e.valid = true;
        e.word = w;
        argb_to_floats(w, e.v);
    }
    return e.v;
}

// Hands out a copy of the program, so later captures don't change what an earlier draw holds.
void rc_shading_capture(RcShading* out) {
    texture_stages_capture(&out->stages);
    const CombinerState& cs = nv2a_state().combiner;
    if (!g_program_ready || std::memcmp(&g_program_words, &cs, sizeof cs) != 0) {
        g_program_words = cs;
        rc_compile(cs, &g_program);
        g_program_ready = true;
    }
    out->program = g_program;
}

// Texture modes are packed five bits per stage: a word of 0x21 means mode 1 in stages 0 and 1,
// which sets bits 0 and 1.
uint32_t rc_shade_reads() {
    const uint32_t program = nv2a_state().combiner.w[53];
    uint32_t reads = texture_switches().aniso ? kCombineReadsNeighbours : 0;
    for (uint32_t k = 0; k < 4; ++k)
        if ((program >> (5 * k)) & 31) reads |= 1u << k;
    return reads;
}

// Captures and compiles on every call, without touching the shared program.
int rc_shade_pixel(const float diffuse[4], const float specular[4], const float fog[4], const float coords[4][4],
                   const float (*coords_x1)[4], const float (*coords_y1)[4], float out[4]) {
    RcShading s;
    texture_stages_capture(&s.stages);
    rc_compile(nv2a_state().combiner, &s.program);
    return rc_shade_pixel(s, diffuse, specular, fog, coords, coords_x1, coords_y1, out);
}

int rc_shade_pixel(const RcShading& s, const float diffuse[4], const float specular[4], const float fog[4],
                   const float coords[4][4], const float (*coords_x1)[4], const float (*coords_y1)[4], float out[4]) {
    // Neighbour coordinates are used only when both sets are given.
    const bool footprint = texture_switches().aniso && coords_x1 && coords_y1;
    float textures[16];
    for (int k = 0; k < 4; ++k) {
        // Stages run in ascending order because each receives the previous stage's texel. A killed
        // pixel returns with out unwritten.
        if (!rc_stage_fetch(s.stages, k, coords[k], footprint ? coords_x1[k] : nullptr,
                            footprint ? coords_y1[k] : nullptr, textures + 4 * k, k ? textures + 4 * (k - 1) : nullptr))
            return 0;
    }
    rc_run(s.program, diffuse, specular, fog, textures, out);
    return 1;
}

void nv2a_rc_eval(const CombinerState& cs, const float diffuse[4], const float specular[4], const float fog[4],
                  const float textures[16], float out[4]) {
    RcProgram p;
    rc_compile(cs, &p);
    rc_run(p, diffuse, specular, fog, textures, out);
}
