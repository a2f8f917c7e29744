#include "host/gpu/combiners_simd.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "host/gpu/combiners.h"
#include "host/gpu/raster_span_simd.h"
#include "host/gpu/raster_span_simd_impl.h"
#include "host/gpu/texture.h"

namespace {
using namespace span_simd;

enum : int { kZero = 0, kConst0 = 1, kConst1 = 2, kFog = 3, kDiffuse = 4, kSpecular = 5, kTex0 = 8, kSpare0 = 12,
             kSumReg = 14, kProdReg = 15 };

struct Uniform {
    uint32_t mask;
    float v[8][3];
};

// The straight-line form of a program, where every input a group reads is its register as
// it is (signed identity), its unsigned identity, its unsigned inversion, or the same for the
// whole draw. Inputs name their channels by their place in the group's register file (a
// register's R, G, B, A at 4 x register + channel), and the draw's values by slots after the
// sixteen registers, so a group reads no input byte and takes no mapping switch.
constexpr int kMaxSlots = 8 * 8 + 7;
// Places are kept as byte offsets into the file (place x kLaneBytes), so that a read is one
// load with no scaling.
constexpr uint32_t kLaneBytes = sizeof(__m256);
struct StepInput {
    uint16_t at[3];   // R, G, B (an alpha input reads at[0]), as byte offsets
    uint8_t invert;   // 1 - min(1, max(0, x))
    // On the first input of a product: both inputs are the draw's, and at[] holds their product,
    // worked out once by the same operations.
    uint8_t product;
    float lo;         // max(lo, x): 0 for the unsigned mappings, -inf for the others
    constexpr bool operator==(const StepInput&) const = default;
};
struct StepStage;
using StepKernel = void (*)(const StepStage&, bool mux_msb, __m256* file);
struct StepStage {
    StepInput rgb[4], alpha[4];
    uint32_t cflags, aflags;
    uint16_t ab, cd, sum, a_ab, a_cd, a_sum;  // byte offset of the destination's first place (0: discard)
    StepKernel run;
    // The commonest forms run inside the group's loop, which a call would make save and
    // restore its vector registers: 1, modulate (AB only, no alpha); 2, add (a sum, no alpha);
    // 3 and 4, the same in colour and alpha; 0, a call to run.
    uint8_t inline_form;
};
struct StepProgram {
    bool usable;
    uint32_t slots;  // draw-wide values in use, after the registers
    float slot[kMaxSlots][3];
    StepStage stage[8];
    StepInput final_in[7];  // A-F (RGB) and G (alpha)
    // The final combiner's (1 - A) C and B A where their inputs are the draw's: at[] of
    // final_in[2] and final_in[1] holds them.
    bool final_ac, final_ba;
    // Both of them zero (of either sign): the colour is D clamped, since (0 + D) + 0 is D but
    // for a -0, which the clamp takes to +0 as it does +0.
    bool final_d_only;
};

// The program rc_simd_prepare makes of one combiner state, read-only once made: every draw of
// that state binned until the programs are released runs it, each with its own stages.
struct Prepared {
    RcProgram program;
    uint32_t modes[4];  // texture mode of each stage: 0 or a projective 2D stage (1, 2)
    // The registers the program writes (a bit each) that a group may read before writing them:
    // back to zero before every group, so each group reads the zeroes the scalar evaluation
    // starts from. The others are always written first.
    uint32_t zeroed;
    // Inputs that read the zero register or a constant are the same for every pixel of the
    // draw: mapped once here, by the same vector operations, and broadcast for every group.
    // Per stage: RGB inputs A-D (bits 0-3) and alpha inputs A-D (bits 4-7); the final
    // combiner: A-F (RGB, bits 0-5) and G (alpha, bit 6).
    Uniform uniform[8], final_uniform;
    bool final_reads_sum, final_reads_product;  // whether a final input reads either register
    // The registers some input may read (a bit each): fog, diffuse and specular are
    // interpolated for a group only where one is.
    uint32_t reads;
    StepProgram steps;
    // The rows of this program: a kernel with its register places fixed when compiled, or the
    // one that reads them from steps.
    void (*rows)(const TriangleSetup&, const PixelTarget&, int32_t, int32_t, int32_t, RasterCounters&);
    bool fixed;
};

using Reg = __m256[4];  // R, G, B, A of eight pixels

SPAN_INLINE __m256 splat(float v) { return _mm256_set1_ps(v); }

// The straight-line program's register file, channel by byte offset.
SPAN_INLINE const __m256& lane(const __m256* f, uint32_t offset) {
    return *reinterpret_cast<const __m256*>(reinterpret_cast<const char*>(f) + offset);
}
SPAN_INLINE __m256& lane(__m256* f, uint32_t offset) {
    return *reinterpret_cast<__m256*>(reinterpret_cast<char*>(f) + offset);
}

// rc_map_input_scalar: p = max(x, 0) as std::max(x, 0.0f) takes it (NaN stays x).
SPAN_INLINE __m256 map_scalar(__m256 x, uint32_t input) {
    const __m256 p = _mm256_max_ps(_mm256_setzero_ps(), x);
    const __m256 one = splat(1.0f), half = splat(0.5f), two = splat(2.0f);
    switch ((input >> 5) & 7) {
    case 0: return p;
    case 1: return _mm256_sub_ps(one, _mm256_min_ps(one, p));
    case 2: return _mm256_sub_ps(_mm256_mul_ps(two, p), one);
    case 3: return _mm256_sub_ps(one, _mm256_mul_ps(two, p));
    case 4: return _mm256_sub_ps(p, half);
    case 5: return _mm256_sub_ps(half, p);
    case 6: return x;
    default: return _mm256_xor_ps(x, splat(-0.0f));
    }
}

// The mapping is chosen once for the three channels (once for all of them when they are the
// register's alpha).
SPAN_INLINE void map_rgb(const Reg* regs, uint32_t input, __m256 out[3]) {
    const Reg& r = regs[input & 15];
    if (input & 0x10) {
        out[0] = out[1] = out[2] = map_scalar(r[3], input);
        return;
    }
    const __m256 one = splat(1.0f), half = splat(0.5f), two = splat(2.0f), zero = _mm256_setzero_ps();
    switch ((input >> 5) & 7) {
    case 0: for (int k = 0; k < 3; ++k) out[k] = _mm256_max_ps(zero, r[k]); return;
    case 1: for (int k = 0; k < 3; ++k) out[k] = _mm256_sub_ps(one, _mm256_min_ps(one, _mm256_max_ps(zero, r[k]))); return;
    case 2: for (int k = 0; k < 3; ++k) out[k] = _mm256_sub_ps(_mm256_mul_ps(two, _mm256_max_ps(zero, r[k])), one); return;
    case 3: for (int k = 0; k < 3; ++k) out[k] = _mm256_sub_ps(one, _mm256_mul_ps(two, _mm256_max_ps(zero, r[k]))); return;
    case 4: for (int k = 0; k < 3; ++k) out[k] = _mm256_sub_ps(_mm256_max_ps(zero, r[k]), half); return;
    case 5: for (int k = 0; k < 3; ++k) out[k] = _mm256_sub_ps(half, _mm256_max_ps(zero, r[k])); return;
    case 6: for (int k = 0; k < 3; ++k) out[k] = r[k]; return;
    default: for (int k = 0; k < 3; ++k) out[k] = _mm256_xor_ps(r[k], splat(-0.0f)); return;
    }
}

SPAN_INLINE __m256 map_alpha(const Reg* regs, uint32_t input) {
    const Reg& r = regs[input & 15];
    return map_scalar((input & 0x10) ? r[3] : r[2], input);
}

// Input i of a stage or the final combiner: broadcast where it is uniform, mapped otherwise.
SPAN_INLINE void input_rgb(const Reg* regs, const Uniform& u, int i, uint32_t input, __m256 out[3]) {
    if (u.mask >> i & 1) {
        for (int k = 0; k < 3; ++k) out[k] = splat(u.v[i][k]);
        return;
    }
    map_rgb(regs, input, out);
}

SPAN_INLINE __m256 input_alpha(const Reg* regs, const Uniform& u, int i, uint32_t input) {
    return (u.mask >> i & 1) ? splat(u.v[i][0]) : map_alpha(regs, input);
}

// Maps input i of a stage or the final combiner ahead of the rows when its register is the
// zero register or constant 0 or 1 (c0, c1 the constants it sees).
SPAN_AVX2 void plan_input(Uniform* u, int i, uint32_t input, bool alpha, const float c0[4], const float c1[4]) {
    const int reg = int(input & 15);
    if (reg != kZero && reg != kConst0 && reg != kConst1) return;
    Reg regs[3];
    for (int k = 0; k < 4; ++k) {
        regs[kZero][k] = _mm256_setzero_ps();
        regs[kConst0][k] = splat(c0[k]);
        regs[kConst1][k] = splat(c1[k]);
    }
    __m256 v[3];
    if (alpha) v[0] = map_alpha(regs, input);
    else map_rgb(regs, input, v);
    for (int k = 0; k < (alpha ? 1 : 3); ++k) u->v[i][k] = _mm256_cvtss_f32(v[k]);
    u->mask |= 1u << i;
}

// std::clamp(x, -1, 1): (x < -1) ? -1 : (1 < x) ? 1 : x.
// maxps(a, b) is a > b ? a : b, and minps(a, b) a < b ? a : b, each answering b for a NaN:
// with the limit first they are the two comparisons, NaN passing through both.
SPAN_INLINE __m256 clamp_unit(__m256 x) {
    return _mm256_min_ps(splat(1.0f), _mm256_max_ps(splat(-1.0f), x));
}

// Most stages neither scale nor bias: that case is tested first, before the switch's
// comparisons.
SPAN_INLINE __m256 scale_bias(__m256 x, uint32_t flags) {
    if (!(flags & 0x38)) return clamp_unit(x);
    switch (flags & 0x38) {
    case 0x08: x = _mm256_sub_ps(x, splat(0.5f)); break;
    case 0x10: x = _mm256_mul_ps(splat(2.0f), x); break;
    case 0x18: x = _mm256_mul_ps(splat(2.0f), _mm256_sub_ps(x, splat(0.5f))); break;
    case 0x20: x = _mm256_mul_ps(splat(4.0f), x); break;
    case 0x30: x = _mm256_div_ps(x, splat(2.0f)); break;
    default: break;
    }
    return clamp_unit(x);
}

// scale_bias of three channels in place, the flags read once.
SPAN_INLINE void scale_bias3(__m256 x[3], uint32_t flags) {
    if (!(flags & 0x38)) {
        for (int k = 0; k < 3; ++k) x[k] = clamp_unit(x[k]);
        return;
    }
    switch (flags & 0x38) {
    case 0x08: for (int k = 0; k < 3; ++k) x[k] = clamp_unit(_mm256_sub_ps(x[k], splat(0.5f))); return;
    case 0x10: for (int k = 0; k < 3; ++k) x[k] = clamp_unit(_mm256_mul_ps(splat(2.0f), x[k])); return;
    case 0x18:
        for (int k = 0; k < 3; ++k) x[k] = clamp_unit(_mm256_mul_ps(splat(2.0f), _mm256_sub_ps(x[k], splat(0.5f))));
        return;
    case 0x20: for (int k = 0; k < 3; ++k) x[k] = clamp_unit(_mm256_mul_ps(splat(4.0f), x[k])); return;
    case 0x30: for (int k = 0; k < 3; ++k) x[k] = clamp_unit(_mm256_div_ps(x[k], splat(2.0f))); return;
    default: for (int k = 0; k < 3; ++k) x[k] = clamp_unit(x[k]); return;
    }
}

// a x b per channel, or their dot product in all three.
SPAN_INLINE void multiply_rgb(const __m256 a[3], const __m256 b[3], bool dot, __m256 out[3]) {
    if (dot) {
        const __m256 d = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a[0], b[0]), _mm256_mul_ps(a[1], b[1])),
                                       _mm256_mul_ps(a[2], b[2]));
        for (int k = 0; k < 3; ++k) out[k] = d;
    } else {
        for (int k = 0; k < 3; ++k) out[k] = _mm256_mul_ps(a[k], b[k]);
    }
}

// The RGB product of inputs i and i + 1 (in their bytes in[0], in[1]): per channel, or their
// dot product in all three.
SPAN_INLINE void rgb_product(const Reg* regs, const Uniform& u, int i, const uint32_t in[2], bool dot, __m256 out[3]) {
    __m256 a[3], b[3];
    input_rgb(regs, u, i, in[0], a);
    input_rgb(regs, u, i + 1, in[1], b);
    multiply_rgb(a, b, dot, out);
}

// The multiplexer's choice of CD (all ones) from spare 0's alpha: its high bit (alpha at least
// 0.5) or the low bit of alpha x 255 truncated.
SPAN_INLINE __m256 mux_of(__m256 spare_alpha, bool mux_msb) {
    return mux_msb ? _mm256_cmp_ps(spare_alpha, splat(0.5f), _CMP_GE_OQ)
                   : _mm256_castsi256_ps(_mm256_cmpeq_epi32(
                         _mm256_and_si256(_mm256_cvttps_epi32(_mm256_mul_ps(spare_alpha, splat(255.0f))),
                                          _mm256_set1_epi32(1)),
                         _mm256_set1_epi32(1)));
}

SPAN_INLINE void run_stage(const RcStage& st, const Uniform& u, bool mux_msb, Reg* regs) {
    // Only inputs read the constant registers, and those are uniform: the registers are not
    // set. The zero register stays as zeroed: destination 0 discards. A product or sum whose
    // destination discards is not worked out, nor are the inputs only it would read.
    const uint32_t cflags = st.cflags, aflags = st.aflags;
    const __m256 mux = ((cflags | aflags) & 4) ? mux_of(regs[kSpare0][3], mux_msb) : _mm256_setzero_ps();

    __m256 ab[3] = {}, cd[3] = {}, sum[3] = {};  // set below where a destination needs them
    const bool rgb_ab = st.ab || st.sum, rgb_cd = st.cd || st.sum;
    if (rgb_ab) rgb_product(regs, u, 0, st.rgb_in, cflags & 2, ab);
    if (rgb_cd) rgb_product(regs, u, 2, st.rgb_in + 2, cflags & 1, cd);
    if (st.sum) {
        for (int k = 0; k < 3; ++k)
            sum[k] = (cflags & 4) ? _mm256_blendv_ps(ab[k], cd[k], mux) : _mm256_add_ps(ab[k], cd[k]);
        scale_bias3(sum, cflags);
    }

    __m256 ab_a = _mm256_setzero_ps(), cd_a = _mm256_setzero_ps(), sum_a = _mm256_setzero_ps();
    if (st.a_ab || st.a_sum)
        ab_a = _mm256_mul_ps(input_alpha(regs, u, 4, st.alpha_in[0]), input_alpha(regs, u, 5, st.alpha_in[1]));
    if (st.a_cd || st.a_sum)
        cd_a = _mm256_mul_ps(input_alpha(regs, u, 6, st.alpha_in[2]), input_alpha(regs, u, 7, st.alpha_in[3]));
    if (st.a_sum) sum_a = scale_bias((aflags & 4) ? _mm256_blendv_ps(ab_a, cd_a, mux) : _mm256_add_ps(ab_a, cd_a), aflags);

    if (st.ab) {
        scale_bias3(ab, cflags);
        for (int k = 0; k < 3; ++k) regs[st.ab][k] = ab[k];
        if (cflags & 0x80) regs[st.ab][3] = regs[st.ab][2];  // blue to alpha
    }
    if (st.cd) {
        scale_bias3(cd, cflags);
        for (int k = 0; k < 3; ++k) regs[st.cd][k] = cd[k];
        if (cflags & 0x40) regs[st.cd][3] = regs[st.cd][2];
    }
    if (st.sum)
        for (int k = 0; k < 3; ++k) regs[st.sum][k] = sum[k];
    if (st.a_ab) regs[st.a_ab][3] = scale_bias(ab_a, aflags);
    if (st.a_cd) regs[st.a_cd][3] = scale_bias(cd_a, aflags);
    if (st.a_sum) regs[st.a_sum][3] = sum_a;
}

// rc_run for eight pixels; regs holds fog, diffuse, specular and the texture registers.
SPAN_INLINE void run(const Prepared& prep, Reg* regs, Rgba8* out) {
    const RcProgram& p = prep.program;
    const Uniform& u = prep.final_uniform;
    const __m256 one = splat(1.0f);
    regs[kSpare0][3] = p.spare_alpha_from_texture ? regs[kTex0][3] : one;
    for (uint32_t i = 0; i < p.stages; ++i) run_stage(p.stage[i], prep.uniform[i], p.mux_msb, regs);
    if (p.final_is_spare) {
        for (int k = 0; k < 4; ++k) out->c[k] = clamp01v(regs[kSpare0][k]);
        return;
    }
    const uint32_t f0 = p.f0, f1 = p.f1;
    // The sum and product registers are worked out only where an input reads them (they stay
    // as zeroed otherwise, unread).
    if (prep.final_reads_sum) {
        for (int k = 0; k < 3; ++k) {
            const __m256 spare = (f1 & 0x20) ? _mm256_sub_ps(one, regs[kSpare0][k]) : regs[kSpare0][k];
            const __m256 specular = (f1 & 0x40) ? _mm256_sub_ps(one, regs[kSpecular][k]) : regs[kSpecular][k];
            const __m256 s = _mm256_add_ps(spare, specular);
            regs[kSumReg][k] = (f1 & 0x80) ? clamp01v(s) : s;
        }
        regs[kSumReg][3] = _mm256_setzero_ps();
    }
    if (prep.final_reads_product) {
        __m256 e[3], f[3];
        input_rgb(regs, u, 4, f1 >> 24, e);
        input_rgb(regs, u, 5, (f1 >> 16) & 0xFF, f);
        for (int k = 0; k < 3; ++k) regs[kProdReg][k] = _mm256_mul_ps(e[k], f[k]);
        regs[kProdReg][3] = _mm256_setzero_ps();
    }
    __m256 a[3], b[3], c[3], d[3];
    input_rgb(regs, u, 0, f0 >> 24, a);
    input_rgb(regs, u, 1, (f0 >> 16) & 0xFF, b);
    input_rgb(regs, u, 2, (f0 >> 8) & 0xFF, c);
    input_rgb(regs, u, 3, f0 & 0xFF, d);
    for (int k = 0; k < 3; ++k)
        out->c[k] = clamp01v(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, a[k]), c[k]), d[k]),
                                           _mm256_mul_ps(b[k], a[k])));
    out->c[3] = clamp01v(input_alpha(regs, u, 6, (f1 >> 8) & 0xFF));
}

// An input of the straight-line program, as map_scalar gives it for the mappings it allows.
template <bool kInvert>
SPAN_INLINE __m256 step_map(__m256 x, const StepInput& in) {
    const __m256 p = _mm256_max_ps(splat(in.lo), x);  // with lo -inf, x itself (NaN too)
    if (kInvert && in.invert) return _mm256_sub_ps(splat(1.0f), _mm256_min_ps(splat(1.0f), p));
    return p;
}

template <bool kInvert>
SPAN_INLINE void step_rgb(const __m256* f, const StepInput& in, __m256 out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = step_map<kInvert>(lane(f, in.at[k]), in);
}

// rgb_product of the straight-line program.
template <bool kInvert>
SPAN_INLINE void step_product(const __m256* f, const StepInput* in, bool dot, __m256 out[3]) {
    if (in[0].product) {
        for (int k = 0; k < 3; ++k) out[k] = lane(f, in[0].at[k]);
        return;
    }
    __m256 a[3], b[3];
    step_rgb<kInvert>(f, in[0], a);
    step_rgb<kInvert>(f, in[1], b);
    multiply_rgb(a, b, dot, out);
}

template <bool kInvert>
SPAN_INLINE __m256 step_alpha_product(const __m256* f, const StepInput* in) {
    if (in[0].product) return lane(f, in[0].at[0]);
    return _mm256_mul_ps(step_map<kInvert>(lane(f, in[0].at[0]), in[0]), step_map<kInvert>(lane(f, in[1].at[0]), in[1]));
}

// What a stage works out of its colour or alpha part: the products that a destination or the
// sum needs, and how the sum is formed.
enum StepForm : int { kNoProducts, kAbOnly, kCdOnly, kBothProducts, kAddSum, kMuxSum, kStepForms };
constexpr bool form_ab(int form) { return form == kAbOnly || form >= kBothProducts; }
constexpr bool form_cd(int form) { return form >= kCdOnly; }
constexpr int step_form(uint32_t ab, uint32_t cd, uint32_t sum, uint32_t flags) {
    return sum ? ((flags & 4) ? kMuxSum : kAddSum) : (ab && cd) ? kBothProducts : ab ? kAbOnly : cd ? kCdOnly
                                                                                             : kNoProducts;
}

// run_stage of a stage whose colour and alpha parts have the forms kRgb and kAlpha: every
// input is read before the first write, colours are written before alphas.
template <int kRgb, int kAlpha, bool kInvert>
SPAN_INLINE void step_stage_inline(const StepStage& st, bool mux_msb, __m256* f) {
    const uint32_t cflags = st.cflags, aflags = st.aflags;
    __m256 mux = _mm256_setzero_ps();
    if constexpr (kRgb == kMuxSum || kAlpha == kMuxSum) mux = mux_of(f[4 * kSpare0 + 3], mux_msb);
    __m256 ab[3], cd[3], sum[3];
    if constexpr (form_ab(kRgb)) step_product<kInvert>(f, st.rgb, cflags & 2, ab);
    if constexpr (form_cd(kRgb)) step_product<kInvert>(f, st.rgb + 2, cflags & 1, cd);
    if constexpr (kRgb >= kAddSum) {
        for (int k = 0; k < 3; ++k)
            sum[k] = kRgb == kMuxSum ? _mm256_blendv_ps(ab[k], cd[k], mux) : _mm256_add_ps(ab[k], cd[k]);
        scale_bias3(sum, cflags);
    }
    __m256 ab_a, cd_a, sum_a;
    if constexpr (form_ab(kAlpha)) ab_a = step_alpha_product<kInvert>(f, st.alpha);
    if constexpr (form_cd(kAlpha)) cd_a = step_alpha_product<kInvert>(f, st.alpha + 2);
    if constexpr (kAlpha >= kAddSum)
        sum_a = scale_bias(kAlpha == kMuxSum ? _mm256_blendv_ps(ab_a, cd_a, mux) : _mm256_add_ps(ab_a, cd_a), aflags);

    // The destinations are read before the first write, which could otherwise be taken to
    // change them.
    const uint32_t to_ab = st.ab, to_cd = st.cd, to_sum = st.sum, to_a_ab = st.a_ab, to_a_cd = st.a_cd,
                   to_a_sum = st.a_sum;
    constexpr uint32_t G = kLaneBytes, A = 3 * kLaneBytes;  // green's and alpha's offsets
    if constexpr (form_ab(kRgb))
        if (to_ab) {
            scale_bias3(ab, cflags);
            for (uint32_t k = 0; k < 3; ++k) lane(f, to_ab + k * G) = ab[k];
            if (cflags & 0x80) lane(f, to_ab + A) = ab[2];  // blue to alpha
        }
    if constexpr (form_cd(kRgb))
        if (to_cd) {
            scale_bias3(cd, cflags);
            for (uint32_t k = 0; k < 3; ++k) lane(f, to_cd + k * G) = cd[k];
            if (cflags & 0x40) lane(f, to_cd + A) = cd[2];
        }
    if constexpr (kRgb >= kAddSum)
        for (uint32_t k = 0; k < 3; ++k) lane(f, to_sum + k * G) = sum[k];
    if constexpr (form_ab(kAlpha))
        if (to_a_ab) lane(f, to_a_ab + A) = scale_bias(ab_a, aflags);
    if constexpr (form_cd(kAlpha))
        if (to_a_cd) lane(f, to_a_cd + A) = scale_bias(cd_a, aflags);
    if constexpr (kAlpha >= kAddSum) lane(f, to_a_sum + A) = sum_a;
}

template <int kRgb, int kAlpha, bool kInvert>
SPAN_AVX2 void step_stage(const StepStage& st, bool mux_msb, __m256* f) {
    step_stage_inline<kRgb, kAlpha, kInvert>(st, mux_msb, f);
}

// The stage kernels by (colour form x kStepForms + alpha form) x 2 + whether an input inverts.
struct StepKernels {
    StepKernel at[2 * kStepForms * kStepForms];
};
template <size_t... N>
constexpr StepKernels make_step_kernels(std::index_sequence<N...>) {
    return {{&step_stage<int(N / (2 * kStepForms)), int(N / 2 % kStepForms), (N & 1) != 0>...}};
}
constexpr auto kStepKernels = make_step_kernels(std::make_index_sequence<2 * kStepForms * kStepForms>());

// run over the straight-line program; f is the group's register file with the draw's slots.
SPAN_INLINE void run_steps(const Prepared& prep, __m256* f, Rgba8* out) {
    const RcProgram& p = prep.program;
    const StepProgram& sp = prep.steps;
    const __m256 one = splat(1.0f);
    f[4 * kSpare0 + 3] = p.spare_alpha_from_texture ? f[4 * kTex0 + 3] : one;
    for (uint32_t i = 0; i < p.stages; ++i) {
        const StepStage& st = sp.stage[i];
        switch (st.inline_form) {
        case 1: step_stage_inline<kAbOnly, kNoProducts, false>(st, p.mux_msb, f); break;
        case 2: step_stage_inline<kAddSum, kNoProducts, false>(st, p.mux_msb, f); break;
        case 3: step_stage_inline<kAbOnly, kAbOnly, false>(st, p.mux_msb, f); break;
        case 4: step_stage_inline<kAddSum, kAddSum, false>(st, p.mux_msb, f); break;
        default: st.run(st, p.mux_msb, f);
        }
    }
    if (p.final_is_spare) {
        for (int k = 0; k < 4; ++k) out->c[k] = clamp01v(f[4 * kSpare0 + k]);
        return;
    }
    const uint32_t f1 = p.f1;
    if (prep.final_reads_sum) {
        for (int k = 0; k < 3; ++k) {
            const __m256 spare = (f1 & 0x20) ? _mm256_sub_ps(one, f[4 * kSpare0 + k]) : f[4 * kSpare0 + k];
            const __m256 specular = (f1 & 0x40) ? _mm256_sub_ps(one, f[4 * kSpecular + k]) : f[4 * kSpecular + k];
            const __m256 s = _mm256_add_ps(spare, specular);
            f[4 * kSumReg + k] = (f1 & 0x80) ? clamp01v(s) : s;
        }
        f[4 * kSumReg + 3] = _mm256_setzero_ps();
    }
    if (prep.final_reads_product) {
        __m256 e[3];
        step_product<true>(f, sp.final_in + 4, false, e);
        for (int k = 0; k < 3; ++k) f[4 * kProdReg + k] = e[k];
        f[4 * kProdReg + 3] = _mm256_setzero_ps();
    }
    __m256 ac[3], ba[3], d[3];
    if (sp.final_d_only) {
        step_rgb<true>(f, sp.final_in[3], d);
        for (int k = 0; k < 3; ++k) out->c[k] = clamp01v(d[k]);
        out->c[3] = clamp01v(step_map<true>(lane(f, sp.final_in[6].at[0]), sp.final_in[6]));
        return;
    }
    // The final combiner's (1 - A) C and A B, each either taken whole from a register the
    // plan names or worked out here from A; A is read only when one of them needs it.
    if (sp.final_ac && sp.final_ba) {
        for (int k = 0; k < 3; ++k) ac[k] = lane(f, sp.final_in[2].at[k]);
        for (int k = 0; k < 3; ++k) ba[k] = lane(f, sp.final_in[1].at[k]);
    } else {
        __m256 a[3];
        step_rgb<true>(f, sp.final_in[0], a);
        if (sp.final_ac) {
            for (int k = 0; k < 3; ++k) ac[k] = lane(f, sp.final_in[2].at[k]);
        } else {
            step_rgb<true>(f, sp.final_in[2], ac);
            for (int k = 0; k < 3; ++k) ac[k] = _mm256_mul_ps(_mm256_sub_ps(one, a[k]), ac[k]);
        }
        if (sp.final_ba) {
            for (int k = 0; k < 3; ++k) ba[k] = lane(f, sp.final_in[1].at[k]);
        } else {
            step_rgb<true>(f, sp.final_in[1], ba);
            for (int k = 0; k < 3; ++k) ba[k] = _mm256_mul_ps(ba[k], a[k]);
        }
    }
    step_rgb<true>(f, sp.final_in[3], d);
    for (int k = 0; k < 3; ++k) out->c[k] = clamp01v(_mm256_add_ps(_mm256_add_ps(ac[k], d[k]), ba[k]));
    out->c[3] = clamp01v(step_map<true>(lane(f, sp.final_in[6].at[0]), sp.final_in[6]));
}

// The commonest programs with every register place known when compiled: one or two stages that
// multiply (AB to a register) or multiply and add (AB + CD to a register) colours, with no
// scale, bias, dot product or multiplexer and no alpha part, then spare 0 itself or the final
// combiner's D and G alone. Their kernels do run_steps' operations in its order, with no
// place loaded and no form tested per group.
struct FixedStage {
    uint8_t form;  // kAbOnly or kAddSum
    uint16_t to;   // the destination's byte offset
    StepInput in[4];  // A-D as plan_steps leaves them; those not read left empty
    constexpr bool operator==(const FixedStage&) const = default;
};
struct FixedShape {
    uint32_t stages;
    bool spare_alpha_from_texture, final_is_spare;
    FixedStage stage[2];
    StepInput final_d, final_g;  // when the final combiner is not spare 0 itself
    constexpr bool operator==(const FixedShape&) const = default;
};

template <FixedStage St>
SPAN_INLINE void run_fixed_stage(__m256* f) {
    __m256 ab[3];
    step_product<true>(f, St.in, false, ab);
    if constexpr (St.form == kAddSum) {
        __m256 cd[3];
        step_product<true>(f, St.in + 2, false, cd);
        for (int k = 0; k < 3; ++k) ab[k] = _mm256_add_ps(ab[k], cd[k]);
    }
    for (uint32_t k = 0; k < 3; ++k) lane(f, St.to + k * kLaneBytes) = clamp_unit(ab[k]);
}

template <FixedShape S>
SPAN_INLINE void run_fixed(__m256* f, Rgba8* out) {
    f[4 * kSpare0 + 3] = S.spare_alpha_from_texture ? f[4 * kTex0 + 3] : splat(1.0f);
    if constexpr (S.stages > 0) run_fixed_stage<S.stage[0]>(f);
    if constexpr (S.stages > 1) run_fixed_stage<S.stage[1]>(f);
    if constexpr (S.final_is_spare) {
        for (int k = 0; k < 4; ++k) out->c[k] = clamp01v(f[4 * kSpare0 + k]);
    } else {
        __m256 d[3];
        step_rgb<true>(f, S.final_d, d);
        for (int k = 0; k < 3; ++k) out->c[k] = clamp01v(d[k]);
        out->c[3] = clamp01v(step_map<true>(lane(f, S.final_g.at[0]), S.final_g));
    }
}

// The registers a fixed program reads (a bit each), spare 0's alpha reading texture 0's.
constexpr uint32_t fixed_reads(const FixedShape& s) {
    uint32_t reads = 1u << kSpare0 | (s.spare_alpha_from_texture ? 1u << kTex0 : 0);
    auto read = [&](const StepInput& in) {
        const uint32_t reg = in.at[0] / (4 * kLaneBytes);
        if (!in.product && reg < 16) reads |= 1u << reg;
    };
    for (uint32_t i = 0; i < s.stages; ++i)
        for (const StepInput& in : s.stage[i].in) read(in);
    read(s.final_d);
    read(s.final_g);
    return reads;
}

// The shape of the prepared straight-line program, when it is one the fixed kernels cover.
bool fixed_shape_of(const Prepared& p, FixedShape* out) {
    const RcProgram& prog = p.program;
    const StepProgram& sp = p.steps;
    if (!sp.usable || prog.stages > 2 || p.zeroed) return false;
    *out = FixedShape{};
    out->stages = prog.stages;
    out->spare_alpha_from_texture = prog.spare_alpha_from_texture;
    out->final_is_spare = prog.final_is_spare;
    for (uint32_t i = 0; i < prog.stages; ++i) {
        const RcStage& st = prog.stage[i];
        const StepStage& ss = sp.stage[i];
        const int form = step_form(st.ab, st.cd, st.sum, st.cflags);
        if ((st.cflags & 0xFF) || st.a_ab || st.a_cd || st.a_sum) return false;
        if (form == kAbOnly) {
            out->stage[i].to = ss.ab;
        } else if (form == kAddSum && !st.ab && !st.cd) {
            out->stage[i].to = ss.sum;
        } else {
            return false;
        }
        out->stage[i].form = uint8_t(form);
        for (int k = 0; k < (form == kAbOnly ? 2 : 4); k += 2) {
            out->stage[i].in[k] = ss.rgb[k];
            if (!ss.rgb[k].product) out->stage[i].in[k + 1] = ss.rgb[k + 1];  // a product's second is unread
        }
    }
    if (!prog.final_is_spare) {
        if (!sp.final_d_only || p.final_reads_sum || p.final_reads_product) return false;
        out->final_d = sp.final_in[3];
        out->final_g = sp.final_in[6];
    }
    return true;
}

// Places as plan_steps gives them: a register's colour or alpha read unsigned, a draw-wide value
// in slot n, or a draw-wide product there.
constexpr StepInput fixed_colour(int reg) {
    return {{uint16_t(kLaneBytes * 4 * reg), uint16_t(kLaneBytes * (4 * reg + 1)), uint16_t(kLaneBytes * (4 * reg + 2))},
            0, 0, 0.0f};
}
constexpr StepInput fixed_alpha(int reg) {
    const uint16_t a = uint16_t(kLaneBytes * (4 * reg + 3));
    return {{a, a, a}, 0, 0, 0.0f};
}
constexpr StepInput fixed_slot(uint32_t n, bool product = false) {
    return {{uint16_t(kLaneBytes * 4 * (16 + n)), uint16_t(kLaneBytes * (4 * (16 + n) + 1)),
             uint16_t(kLaneBytes * (4 * (16 + n) + 2))},
            0, uint8_t(product), -__builtin_inff()};
}
constexpr FixedStage fixed_multiply(int a, int b) {
    return {kAbOnly, uint16_t(kLaneBytes * 4 * kSpare0), {fixed_colour(a), fixed_colour(b), {}, {}}};
}
// a x constant -> spare 0: the constant takes slot 0.
constexpr FixedStage fixed_tint(int a) {
    return {kAbOnly, uint16_t(kLaneBytes * 4 * kSpare0), {fixed_colour(a), fixed_slot(0), {}, {}}};
}
// spare 0 x 1 + constant x 1 -> spare 0: the 1 takes slot 0, the constant's product slot 1.
constexpr FixedStage kFixedAddConstant = {
    kAddSum, uint16_t(kLaneBytes * 4 * kSpare0), {fixed_colour(kSpare0), fixed_slot(0), fixed_slot(1, true), {}}};
constexpr FixedShape fixed_program(FixedStage s0, const FixedStage* s1, bool final_is_spare) {
    FixedShape shape{s1 ? 2u : 1u, true, final_is_spare, {s0, s1 ? *s1 : FixedStage{}}, {}, {}};
    if (!final_is_spare) {
        shape.final_d = fixed_colour(kSpare0);
        shape.final_g = fixed_alpha(kSpare0);
    }
    return shape;
}

// Four stores spelled out: a loop of them becomes a string store, slow to start.
SPAN_INLINE void zero(Reg& r) {
    const __m256 z = _mm256_setzero_ps();
    r[0] = z;
    r[1] = z;
    r[2] = z;
    r[3] = z;
}

// How a group runs the program: from the prepared steps (or the general evaluation), or as a
// fixed kernel.
struct PreparedProgram {
    static constexpr bool kZeroes = true;  // whether registers are zeroed before a group
    static constexpr uint32_t kTextures = 15;  // the texture registers set, a bit each
    static uint32_t reads(const Prepared& prep) { return prep.reads; }
    SPAN_INLINE static void run(const Prepared& prep, Reg* regs, Rgba8* out) {
        if (prep.steps.usable) run_steps(prep, &regs[0][0], out);
        else ::run(prep, regs, out);
    }
};
template <FixedShape S>
struct FixedProgram {
    static constexpr bool kZeroes = false;  // chosen only where nothing is read before written
    static constexpr uint32_t kTextures = fixed_reads(S) >> kTex0 & 15;
    static constexpr uint32_t reads(const Prepared&) { return fixed_reads(S); }
    SPAN_INLINE static void run(const Prepared&, Reg* regs, Rgba8* out) { run_fixed<S>(&regs[0][0], out); }
};

// The combiner pipeline's colour of eight pixels.
template <class Program>
struct CombinerColour {
    static constexpr bool kCostly = true;
    const TriangleSetup& t;
    const Prepared& prep;
    const Stage0Direct* stage;  // the draw's stages, read directly
    Splat3 diffuse[4], specular[4], fog_factor, inv_w;
    Splat3 coords[4][4];  // per stage: s, t, r, q over w
    // Per stage, where q's divisions are known to give 1 or NaN (so s / q' is s, or NaN, which
    // every fetch reads alike): kQZero, the q coordinate is 0 at every vertex (its quotient is
    // 0, taken as 1); kQOne, it is 1 at every vertex (its quotient is q / q).
    enum QKind : uint8_t { kQAny, kQZero, kQOne };
    QKind q_kind[4];
    // The sixteen registers, zeroed here (of what the program writes, each group zeroes its
    // own), then the straight-line program's draw-wide values.
    Reg regs[16 + kMaxSlots];
    SPAN_INLINE CombinerColour(const TriangleSetup& tri, const Prepared& p, const Stage0Direct* stages)
        : t(tri), prep(p), stage(stages) {
        for (int r = 0; r < 16; ++r) zero(regs[r]);
        for (uint32_t i = 0; i < p.steps.slots; ++i)
            for (int k = 0; k < 3; ++k) regs[16 + i][k] = splat(p.steps.slot[i][k]);
        const float* P[3] = {t.v[0]->f, t.v[1]->f, t.v[2]->f};
        for (int k = 0; k < 4; ++k) {
            diffuse[k].set(P[0][4 + k], P[1][4 + k], P[2][4 + k]);
            specular[k].set(P[0][8 + k], P[1][8 + k], P[2][8 + k]);
        }
        fog_factor.set(t.fog[0], t.fog[1], t.fog[2]);
        inv_w.set(t.inv_w[0], t.inv_w[1], t.inv_w[2]);
        for (int s = 0; s < 4; ++s)
            if (p.modes[s])
                for (int j = 0; j < 4; ++j)
                    coords[s][j].set(t.coords_over_w[0][4 * s + j], t.coords_over_w[1][4 * s + j],
                                     t.coords_over_w[2][4 * s + j]);
        for (int s = 0; s < 4; ++s) {
            bool zero = true, one = true;
            for (int v = 0; v < 3; ++v) {
                const float q = t.coords_over_w[v][4 * s + 3];
                zero &= q == 0.0f;
                one &= __builtin_bit_cast(uint32_t, q) == __builtin_bit_cast(uint32_t, t.inv_w[v]);
            }
            q_kind[s] = zero ? kQZero : one ? kQOne : kQAny;
        }
    }
    SPAN_INLINE __m256i shade(const __m256 w[3], int32_t, __m256&) {
        if constexpr (Program::kZeroes)
            for (uint32_t m = prep.zeroed; m; m &= m - 1) zero(regs[__builtin_ctz(m)]);
        const uint32_t reads = Program::reads(prep);
        if (reads >> kDiffuse & 1)
            for (int k = 0; k < 4; ++k) regs[kDiffuse][k] = lerp(w, diffuse[k].v);
        if (reads >> kSpecular & 1)
            for (int k = 0; k < 4; ++k) regs[kSpecular][k] = lerp(w, specular[k].v);
        if (reads >> kFog & 1) {
            for (int k = 0; k < 3; ++k) regs[kFog][k] = splat(t.fog_colour[k]);
            regs[kFog][3] = lerp(w, fog_factor.v);
        }
        const __m256 q = lerp(w, inv_w.v);
#pragma GCC unroll 4
        for (int s = 0; s < 4; ++s) {
            Reg& tex = regs[kTex0 + s];
            if (!(Program::kTextures >> s & 1)) continue;  // unread: its fetch changes nothing
            if (!prep.modes[s]) {
                tex[3] = splat(1.0f);
                continue;
            }
            // Projective 2D: (s / q', t / q') with q' = q, or 1 where q is 0.
            __m256 cs = _mm256_div_ps(lerp(w, coords[s][0].v), q);
            __m256 ct = _mm256_div_ps(lerp(w, coords[s][1].v), q);
            const __m256 zero = _mm256_setzero_ps();
            if (q_kind[s] == kQAny) {
                __m256 cq = _mm256_div_ps(lerp(w, coords[s][3].v), q);
                cq = _mm256_blendv_ps(cq, splat(1.0f), _mm256_cmp_ps(cq, zero, _CMP_EQ_OQ));
                cs = _mm256_div_ps(cs, cq);
                ct = _mm256_div_ps(ct, cq);
            } else {
                // q' is 1 but where its quotient is NaN: 0 / q with the interpolated 0 NaN
                // (a vertex weight not finite) or q 0 or NaN; q / q with q 0, infinite or NaN.
                __m256 nan;
                if (q_kind[s] == kQZero) {
                    const __m256 n = lerp(w, coords[s][3].v);
                    nan = _mm256_or_ps(_mm256_cmp_ps(n, n, _CMP_UNORD_Q), _mm256_cmp_ps(q, zero, _CMP_EQ_UQ));
                } else {
                    const __m256 aq = _mm256_andnot_ps(splat(-0.0f), q);
                    nan = _mm256_or_ps(_mm256_cmp_ps(aq, zero, _CMP_NGT_UQ),
                                       _mm256_cmp_ps(aq, splat(__builtin_inff()), _CMP_NLT_UQ));
                }
                cs = _mm256_or_ps(cs, nan);  // all ones: a NaN
                ct = _mm256_or_ps(ct, nan);
            }
            const Stage0Direct& d = stage[s];
            const __m256 ss = _mm256_mul_ps(cs, splat(d.scale_s));
            const __m256 tt = _mm256_mul_ps(ct, splat(d.scale_t));
            const Rgba8 texel = unpack(fetch(d, ss, tt));
            for (int k = 0; k < 4; ++k) tex[k] = texel.c[k];
        }
        Rgba8 out;
        Program::run(prep, regs, &out);
        return pack(out);
    }
};

}  // namespace

struct RcSimdProgram {
    Prepared prepared;
};

namespace {
const Prepared& prepared_of(const PixelTarget& pt) { return pt.combine_program->prepared; }

template <class Program>
SPAN_AVX2 void combiner_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                             int32_t stride, RasterCounters& c) {
    CombinerColour<Program> colour(t, prepared_of(pt), pt.combine_stage);
    rows(t, pt, first_row, row_end, stride, c, colour);
}

// The fixed kernels: a stage multiplying diffuse and texture 0 (in either order), alone or
// followed by the addition of a constant, or texture 0 tinted by a constant, each ending in
// spare 0 or in the final combiner's D.
constexpr struct FixedKernel {
    FixedShape shape;
    decltype(Prepared::rows) rows;
} kFixedKernels[] = {
#define FIXED_KERNEL(...) {__VA_ARGS__, &combiner_rows<FixedProgram<__VA_ARGS__>>}
    FIXED_KERNEL(fixed_program(fixed_multiply(kDiffuse, kTex0), &kFixedAddConstant, false)),
    FIXED_KERNEL(fixed_program(fixed_multiply(kDiffuse, kTex0), &kFixedAddConstant, true)),
    FIXED_KERNEL(fixed_program(fixed_multiply(kDiffuse, kTex0), nullptr, false)),
    FIXED_KERNEL(fixed_program(fixed_multiply(kDiffuse, kTex0), nullptr, true)),
    FIXED_KERNEL(fixed_program(fixed_multiply(kTex0, kDiffuse), &kFixedAddConstant, false)),
    FIXED_KERNEL(fixed_program(fixed_multiply(kTex0, kDiffuse), nullptr, false)),
    FIXED_KERNEL(fixed_program(fixed_tint(kTex0), nullptr, false)),
    FIXED_KERNEL(fixed_program(fixed_tint(kTex0), nullptr, true)),
#undef FIXED_KERNEL
};

// The rows of the prepared program: its fixed kernel where the table has one.
void choose_rows(Prepared* p) {
    p->rows = &combiner_rows<PreparedProgram>;
    p->fixed = false;
    FixedShape shape;
    if (!fixed_shape_of(*p, &shape)) return;
    for (const FixedKernel& k : kFixedKernels)
        if (k.shape == shape) {
            p->rows = k.rows;
            p->fixed = true;
            return;
        }
}
SPAN_AVX2 void plan_uniform_inputs(Prepared* p) {
    const RcProgram& prog = p->program;
    p->reads = 0;
    for (uint32_t i = 0; i < prog.stages; ++i) {
        const RcStage& st = prog.stage[i];
        Uniform& u = p->uniform[i];
        u.mask = 0;
        for (int k = 0; k < 4; ++k) {
            plan_input(&u, k, st.rgb_in[k], false, st.c0, st.c1);
            plan_input(&u, 4 + k, st.alpha_in[k], true, st.c0, st.c1);
            p->reads |= 1u << (st.rgb_in[k] & 15) | 1u << (st.alpha_in[k] & 15);
        }
    }
    Uniform& u = p->final_uniform;
    u.mask = 0;
    p->final_reads_sum = p->final_reads_product = false;
    if (prog.final_is_spare) {
        p->reads |= 1u << kSpare0;
        return;
    }
    // A-D, E, F, G as the final words hold them.
    const uint32_t in[7] = {prog.f0 >> 24, (prog.f0 >> 16) & 0xFF, (prog.f0 >> 8) & 0xFF, prog.f0 & 0xFF,
                            prog.f1 >> 24, (prog.f1 >> 16) & 0xFF, (prog.f1 >> 8) & 0xFF};
    for (int k = 0; k < 7; ++k) {
        plan_input(&u, k, in[k], k == 6, prog.fc0, prog.fc1);
        p->reads |= 1u << (in[k] & 15);
        const uint32_t reg = in[k] & 15;
        // E and F feed the product register, and so never read it.
        p->final_reads_sum |= reg == kSumReg;
        p->final_reads_product |= reg == kProdReg && k != 4 && k != 5;
    }
    // The sum register adds spare 0 and specular.
    if (p->final_reads_sum) p->reads |= 1u << kSpare0 | 1u << kSpecular;
}
// Builds the straight-line program of the prepared one, or leaves it unusable when an input
// the groups read maps its register other than as the straight-line inputs can.
// A draw-wide product in a new slot, named by out.
SPAN_AVX2 void step_wide(StepProgram& sp, const __m256 v[3], StepInput* out) {
    *out = StepInput{{0, 0, 0}, 0, 1, -__builtin_inff()};
    const uint32_t slot = sp.slots++;
    for (int k = 0; k < 3; ++k) {
        sp.slot[slot][k] = _mm256_cvtss_f32(v[k]);
        out->at[k] = uint16_t(kLaneBytes * (4 * (16 + slot) + k));
    }
}

SPAN_INLINE void splat3(const float v[3], __m256 out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = splat(v[k]);
}

SPAN_AVX2 void plan_steps(Prepared* p) {
    const RcProgram& prog = p->program;
    StepProgram& sp = p->steps;
    sp.usable = true;
    sp.slots = 0;
    sp.final_d_only = false;
    bool inverts = false;
    auto input = [&](const Uniform& u, int i, uint32_t in, bool alpha, StepInput* out) {
        *out = StepInput{{0, 0, 0}, 0, 0, -__builtin_inff()};
        if (u.mask >> i & 1) {
            const uint32_t slot = sp.slots++;
            for (int k = 0; k < 3; ++k) {
                sp.slot[slot][k] = u.v[i][alpha ? 0 : k];
                out->at[k] = uint16_t(kLaneBytes * (4 * (16 + slot) + k));
            }
            return;
        }
        const uint32_t reg = in & 15;
        for (int k = 0; k < 3; ++k) out->at[k] = uint16_t(kLaneBytes * (4 * reg + ((in & 0x10) ? 3 : alpha ? 2 : k)));
        switch ((in >> 5) & 7) {
        case 0: out->lo = 0.0f; break;
        case 1: out->lo = 0.0f; out->invert = 1; inverts = true; break;
        case 6: break;
        default: sp.usable = false;
        }
    };
    for (uint32_t i = 0; i < prog.stages; ++i) {
        const RcStage& st = prog.stage[i];
        StepStage& ss = sp.stage[i];
        const Uniform& u = p->uniform[i];
        const int rgb = step_form(st.ab, st.cd, st.sum, st.cflags);
        const int alpha = step_form(st.a_ab, st.a_cd, st.a_sum, st.aflags);
        inverts = false;
        // Each product (inputs i and i + 1) of the colour and alpha parts that the stage needs.
        for (int i = 0; i < 8; i += 2) {
            const bool is_alpha = i >= 4, first = (i & 2) == 0;
            const int form = is_alpha ? alpha : rgb;
            if (!(first ? form_ab(form) : form_cd(form))) continue;
            StepInput* in = is_alpha ? ss.alpha + (i - 4) : ss.rgb + i;
            const uint32_t* bytes = is_alpha ? st.alpha_in + (i - 4) : st.rgb_in + i;
            if ((u.mask >> i & 3) == 3) {
                __m256 a[3], b[3], v[3];
                splat3(u.v[i], a);
                splat3(u.v[i + 1], b);
                if (is_alpha) v[0] = v[1] = v[2] = _mm256_mul_ps(a[0], b[0]);
                else multiply_rgb(a, b, st.cflags & (first ? 2 : 1), v);
                step_wide(sp, v, in);
                continue;
            }
            input(u, i, bytes[0], is_alpha, in);
            input(u, i + 1, bytes[1], is_alpha, in + 1);
        }
        ss.cflags = st.cflags;
        ss.aflags = st.aflags;
        ss.ab = uint16_t(kLaneBytes * 4 * st.ab);
        ss.cd = uint16_t(kLaneBytes * 4 * st.cd);
        ss.sum = uint16_t(kLaneBytes * 4 * st.sum);
        ss.a_ab = uint16_t(kLaneBytes * 4 * st.a_ab);
        ss.a_cd = uint16_t(kLaneBytes * 4 * st.a_cd);
        ss.a_sum = uint16_t(kLaneBytes * 4 * st.a_sum);
        ss.run = kStepKernels.at[size_t((rgb * kStepForms + alpha) * 2 + (inverts ? 1 : 0))];
        ss.inline_form = 0;
        if (!inverts && (alpha == kNoProducts || alpha == rgb)) {
            if (rgb == kAbOnly) ss.inline_form = alpha == kNoProducts ? 1 : 3;
            if (rgb == kAddSum) ss.inline_form = alpha == kNoProducts ? 2 : 4;
        }
    }
    if (prog.final_is_spare) return;
    const uint32_t in[7] = {prog.f0 >> 24, (prog.f0 >> 16) & 0xFF, (prog.f0 >> 8) & 0xFF, prog.f0 & 0xFF,
                            prog.f1 >> 24, (prog.f1 >> 16) & 0xFF, (prog.f1 >> 8) & 0xFF};
    const Uniform& u = p->final_uniform;
    sp.final_ac = (u.mask & 5) == 5;
    sp.final_ba = (u.mask & 3) == 3;
    __m256 a[3], v[3];
    splat3(u.v[0], a);
    sp.final_d_only = sp.final_ac && sp.final_ba;
    auto zeroes = [&] {  // of the slot just made
        for (int k = 0; k < 3; ++k) sp.final_d_only &= sp.slot[sp.slots - 1][k] == 0.0f;
    };
    if (sp.final_ac) {
        splat3(u.v[2], v);
        for (int k = 0; k < 3; ++k) v[k] = _mm256_mul_ps(_mm256_sub_ps(splat(1.0f), a[k]), v[k]);
        step_wide(sp, v, &sp.final_in[2]);
        zeroes();
    }
    if (sp.final_ba) {
        splat3(u.v[1], v);
        for (int k = 0; k < 3; ++k) v[k] = _mm256_mul_ps(v[k], a[k]);
        step_wide(sp, v, &sp.final_in[1]);
        zeroes();
    }
    for (int k = 0; k < 7; ++k) {
        const bool needed = k == 0   ? !sp.final_ac || !sp.final_ba
                            : k == 1 ? !sp.final_ba
                            : k == 2 ? !sp.final_ac
                            : k == 4 || k == 5 ? p->final_reads_product
                                               : true;
        if (needed) input(u, k, in[k], k == 6, &sp.final_in[k]);
    }
}

// The registers a group of the prepared program may read in a channel it has not yet written:
// those the program writes (spare 0's alpha, the final combiner's sum and product and the
// stages' destinations) must then be zero again before the group. A group begins with spare 0's
// alpha, the texture registers (alpha only for a stage without a texture) and the interpolated
// registers that some input reads.
uint32_t read_before_written(const Prepared& p) {
    const RcProgram& prog = p.program;
    uint8_t defined[16] = {};  // channels written so far, a bit each (R, G, B, A)
    for (int s = 0; s < 4; ++s) defined[kTex0 + s] = p.modes[s] ? 15 : 8;
    for (int reg : {int(kFog), int(kDiffuse), int(kSpecular)})
        if (p.reads >> reg & 1) defined[reg] = 15;
    defined[kSpare0] = 8;
    uint32_t early = 0;
    auto read = [&](uint32_t input, uint8_t channels) {
        if ((defined[input & 15] & channels) != channels) early |= 1u << (input & 15);
    };
    auto read_rgb = [&](uint32_t input) { read(input, (input & 0x10) ? 8 : 7); };
    auto read_alpha = [&](uint32_t input) { read(input, (input & 0x10) ? 8 : 4); };
    for (uint32_t i = 0; i < prog.stages; ++i) {
        const RcStage& st = prog.stage[i];
        for (int k = 0; k < 4; ++k) {
            read_rgb(st.rgb_in[k]);
            read_alpha(st.alpha_in[k]);
        }
        defined[st.ab] |= (st.cflags & 0x80) ? 15 : 7;
        defined[st.cd] |= (st.cflags & 0x40) ? 15 : 7;
        defined[st.sum] |= 7;
        defined[st.a_ab] |= 8;
        defined[st.a_cd] |= 8;
        defined[st.a_sum] |= 8;
    }
    if (prog.final_is_spare) {
        read(kSpare0, 15);
    } else {
        if (p.final_reads_sum) {
            read(kSpare0, 7);
            read(kSpecular, 7);
            defined[kSumReg] = 15;
        }
        if (p.final_reads_product) {
            read_rgb(prog.f1 >> 24);
            read_rgb((prog.f1 >> 16) & 0xFF);
            defined[kProdReg] = 15;
        }
        for (uint32_t input : {prog.f0 >> 24, (prog.f0 >> 16) & 0xFF, (prog.f0 >> 8) & 0xFF, prog.f0 & 0xFF})
            read_rgb(input);
        read_alpha((prog.f1 >> 8) & 0xFF);
    }
    uint32_t written = 1u << kSpare0 | 1u << kSumReg | 1u << kProdReg;
    for (uint32_t i = 0; i < prog.stages; ++i) {
        const RcStage& st = prog.stage[i];
        for (uint32_t dst : {st.ab, st.cd, st.sum, st.a_ab, st.a_cd, st.a_sum}) written |= 1u << (dst & 15);
    }
    return written & early & ~(1u << kZero);  // destination 0 discards
}
}  // namespace

namespace {
// The programs made since the last release, each with the words it was made of; the one made or
// found last is tried first. A state beyond kPrograms distinct ones is left to the scalar
// combiners until the next release.
struct PoolEntry {
    CombinerState words;
    uint64_t hash;
    RcSimdProgram program;
};
constexpr size_t kPrograms = 1024;
// A release keeps the programs while they are this few: a frame's draws flushed one by one find
// their programs again.
constexpr size_t kProgramsKept = 64;
std::vector<std::unique_ptr<PoolEntry>> g_pool;
const PoolEntry* g_last = nullptr;
bool g_last_fixed = false, g_last_straight_line = false;

uint64_t words_hash(const CombinerState& cs) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t w : cs.w) h = (h ^ w) * 0x100000001B3ull;
    return h;
}

// The program of the combiner words cs, made when no earlier one has them; null when the pool is
// full or out of memory.
const PoolEntry* program_of(const CombinerState& cs) {
    if (g_last && std::memcmp(g_last->words.w, cs.w, sizeof cs.w) == 0) return g_last;
    const uint64_t h = words_hash(cs);
    for (const std::unique_ptr<PoolEntry>& e : g_pool)
        if (e->hash == h && std::memcmp(e->words.w, cs.w, sizeof cs.w) == 0) return e.get();
    if (g_pool.size() >= kPrograms) return nullptr;
    std::unique_ptr<PoolEntry> e(new (std::nothrow) PoolEntry);
    if (!e) return nullptr;
    e->words = cs;
    e->hash = h;
    Prepared& p = e->program.prepared;
    for (int k = 0; k < 4; ++k) p.modes[k] = (cs.w[53] >> (5 * k)) & 31;
    rc_compile(cs, &p.program);
    // Besides the stages' destinations, the combiners set spare 0's alpha and the final
    // combiner's sum and product registers.
    plan_uniform_inputs(&p);
    plan_steps(&p);
    p.zeroed = read_before_written(p);
    choose_rows(&p);
    g_pool.push_back(std::move(e));
    return g_pool.back().get();
}
}  // namespace

int rc_simd_prepare(const RcSimdProgram** program, Stage0Direct stages[4]) {
    if (!span_simd_available() || texture_switches().aniso) return 0;
    const Nv2aMethodState& s = nv2a_state();
    for (int k = 0; k < 4; ++k) {
        const uint32_t mode = (s.combiner.w[53] >> (5 * k)) & 31;
        if (mode == 0) continue;
        if ((mode != 1 && mode != 2) || !texture_combiner_stage_direct(k, &stages[k])) return 0;
    }
    const PoolEntry* e = program_of(s.combiner);
    if (!e) return 0;
    g_last = e;
    g_last_fixed = e->program.prepared.fixed;
    g_last_straight_line = e->program.prepared.steps.usable;
    *program = &e->program;
    return 1;
}

void rc_simd_release() {
    if (g_pool.size() <= kProgramsKept) return;
    g_pool.clear();
    g_last = nullptr;
}

int rc_simd_straight_line() { return g_last_straight_line ? 1 : 0; }

int rc_simd_fixed_kernel() { return g_last_fixed ? 1 : 0; }

void rc_simd_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end, int32_t stride,
                  RasterCounters& c) {
    prepared_of(pt).rows(t, pt, first_row, row_end, stride, c);
}
