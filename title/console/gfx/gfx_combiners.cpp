// The fixed texture stages as register combiners: each enabled stage's colour and alpha
// operations (states 12-20) become one general combiner stage computing A x B + C x D into the
// current register (spare 0) or the temporary one (spare 1); the final combiner shows spare 0,
// through the fog when fog is on.
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

namespace {

// Combiner registers and input mappings.
constexpr uint32_t kRegZero = 0, kRegFog = 3, kRegDiffuse = 4, kRegSpecular = 5, kRegTexture0 = 8, kRegSpare0 = 12,
                   kRegSpare1 = 13;
constexpr uint32_t kAlpha = 0x10, kInvert = 0x20, kExpand = 0x40, kNegate = 0xE0;
constexpr uint32_t kOne = kRegZero | kInvert;
// Output flags (bits 12 and up of the output words).
constexpr uint32_t kOutDotAb = 0x2 << 12, kOutBias = 0x08 << 12, kOutTimes2 = 0x10 << 12, kOutTimes4 = 0x20 << 12;

// Texture operations.
enum : uint32_t {
    kOpDisable = 1, kOpSelectArg1, kOpSelectArg2, kOpModulate, kOpModulate2x, kOpModulate4x, kOpAdd, kOpAddSigned,
    kOpAddSigned2x, kOpSubtract, kOpAddSmooth, kOpBlendDiffuseAlpha, kOpBlendTextureAlpha, kOpBlendFactorAlpha,
    kOpBlendTextureAlphaPm, kOpBlendCurrentAlpha, kOpPremodulate, kOpModulateAlphaAddColour,
    kOpModulateColourAddAlpha, kOpModulateInvAlphaAddColour, kOpModulateInvColourAddAlpha, kOpDotProduct3,
    kOpMultiplyAdd, kOpLerp, kOpBumpEnv, kOpBumpEnvLuminance,
};
// Arguments.
constexpr uint32_t kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2, kArgFactor = 3, kArgSpecular = 4, kArgTemp = 5;
constexpr uint32_t kArgComplement = 0x10, kArgAlphaReplicate = 0x20;

struct Inputs {
    uint32_t a, b, c, d, flags;
};

uint32_t input_of(uint32_t stage, uint32_t arg, bool alpha) {
    uint32_t reg;
    switch (arg & 0xF) {
    case kArgDiffuse: reg = kRegDiffuse; break;
    case kArgCurrent: reg = stage ? kRegSpare0 : kRegDiffuse; break;
    case kArgTexture: reg = kRegTexture0 + stage; break;
    case kArgFactor: reg = 1; break;  // combiner constant 0
    case kArgSpecular: reg = kRegSpecular; break;
    case kArgTemp: reg = kRegSpare1; break;
    default: reg = kRegZero; break;
    }
    if (alpha || (arg & kArgAlphaReplicate)) reg |= kAlpha;
    if (arg & kArgComplement) reg |= kInvert;
    return reg;
}

// A x B + C x D for one operation; false for an operation the stages do not offer.
bool inputs_of(uint32_t op, uint32_t stage, uint32_t arg0, uint32_t arg1, uint32_t arg2, bool alpha, Inputs* in) {
    const uint32_t one = kOne | (alpha ? kAlpha : 0);
    const uint32_t x = input_of(stage, arg1, alpha), y = input_of(stage, arg2, alpha), z = input_of(stage, arg0, alpha);
    const uint32_t zero = kRegZero | (alpha ? kAlpha : 0);
    auto alpha_of = [](uint32_t reg) { return (reg & 0xF) | kAlpha; };
    auto blend = [&](uint32_t factor) { *in = {x, factor, y, factor | kInvert, 0}; };
    switch (op) {
    case kOpSelectArg1: *in = {x, one, zero, zero, 0}; return true;
    case kOpSelectArg2: *in = {y, one, zero, zero, 0}; return true;
    case kOpModulate: case kOpPremodulate: *in = {x, y, zero, zero, 0}; return true;
    case kOpModulate2x: *in = {x, y, zero, zero, kOutTimes2}; return true;
    case kOpModulate4x: *in = {x, y, zero, zero, kOutTimes4}; return true;
    case kOpAdd: *in = {x, one, y, one, 0}; return true;
    case kOpAddSigned: *in = {x, one, y, one, kOutBias}; return true;
    case kOpAddSigned2x: *in = {x, one, y, one, kOutBias | kOutTimes2}; return true;
    case kOpSubtract: *in = {x, one, (y & ~kInvert) | kNegate, one, 0}; return true;
    case kOpAddSmooth: *in = {x, one, y, x ^ kInvert, 0}; return true;
    case kOpBlendDiffuseAlpha: blend(kRegDiffuse | kAlpha); return true;
    case kOpBlendTextureAlpha: blend((kRegTexture0 + stage) | kAlpha); return true;
    case kOpBlendFactorAlpha: blend(1 | kAlpha); return true;
    case kOpBlendCurrentAlpha: blend((stage ? kRegSpare0 : kRegDiffuse) | kAlpha); return true;
    case kOpBlendTextureAlphaPm: *in = {x, one, y, (kRegTexture0 + stage) | kAlpha | kInvert, 0}; return true;
    case kOpModulateAlphaAddColour: *in = {x, one, alpha_of(x), y, 0}; return true;
    case kOpModulateColourAddAlpha: *in = {x, y, alpha_of(x), one, 0}; return true;
    case kOpModulateInvAlphaAddColour: *in = {x, one, alpha_of(x) | kInvert, y, 0}; return true;
    case kOpModulateInvColourAddAlpha: *in = {x ^ kInvert, y, alpha_of(x), one, 0}; return true;
    case kOpDotProduct3:
        if (alpha) return false;
        *in = {(x & 0x1F) | kExpand, (y & 0x1F) | kExpand, zero, zero, kOutDotAb};
        return true;
    case kOpMultiplyAdd: *in = {x, y, z, one, 0}; return true;
    case kOpLerp: *in = {z, x, z ^ kInvert, y, 0}; return true;
    case kOpBumpEnv: case kOpBumpEnvLuminance: {
        // The bump map only moves the next stage's coordinates: the current colour goes on.
        const uint32_t current = (stage ? kRegSpare0 : kRegDiffuse) | (alpha ? kAlpha : 0);
        *in = {current, one, zero, zero, 0};
        return true;
    }
    default: return false;
    }
}

uint32_t input_word(const Inputs& in) { return in.a << 24 | in.b << 16 | in.c << 8 | in.d; }

// The output word: the dot product lands through A x B, every other operation through the sum.
uint32_t output_word(const Inputs& in, uint32_t dest) {
    if (in.flags & kOutDotAb) return in.flags | dest << 4;
    return in.flags | dest << 8;
}

Inputs stage_inputs(uint32_t stage, bool alpha) {
    const uint32_t base = alpha ? kTssAlphaOp : kTssColorOp;
    const uint32_t op = stage_state(stage, base);
    const uint32_t arg0 = stage_state(stage, alpha ? kTssAlphaArg0 : kTssColorArg0);
    const uint32_t arg1 = stage_state(stage, base + 2), arg2 = stage_state(stage, base + 3);
    Inputs in;
    if (inputs_of(op, stage, arg0, arg1, arg2, alpha, &in)) return in;
    log_once(0x434F0000 | (alpha ? 0x100 : 0) | (op & 0xFF),
             alpha ? "alpha operation the fixed stages do not offer, modulating:" : "colour operation the fixed stages do not offer, modulating:",
             op);
    inputs_of(kOpModulate, stage, arg0, arg1, arg2, alpha, &in);
    return in;
}

}  // namespace

void build_fixed_combiners(GroupWords& w) {
    uint32_t stages = 0;
    uint32_t cin[4], ain[4], cout[4], aout[4];
    for (uint32_t s = 0; s < 4; ++s) {
        if (stage_state(s, kTssColorOp) == kOpDisable || stage_state(s, kTssColorOp) == 0) break;
        const uint32_t dest = stage_state(s, kTssResultArg) == kArgTemp ? kRegSpare1 : kRegSpare0;
        const Inputs c = stage_inputs(s, false);
        Inputs a;
        const uint32_t alpha_op = stage_state(s, kTssAlphaOp);
        if (alpha_op == kOpDisable || alpha_op == 0) {
            // Alpha passes the current alpha on.
            const uint32_t current = (s ? kRegSpare0 : kRegDiffuse) | kAlpha;
            a = {current, kOne | kAlpha, kAlpha, kAlpha, 0};
        } else {
            a = stage_inputs(s, true);
        }
        cin[s] = input_word(c);
        cout[s] = output_word(c, dest);
        ain[s] = input_word(a);
        aout[s] = output_word(a, dest);
        ++stages;
    }
    if (!stages) {
        // Nothing enabled: the diffuse colour as it is.
        cin[0] = input_word({kRegDiffuse, kOne, 0, 0, 0});
        ain[0] = input_word({kRegDiffuse | kAlpha, kOne | kAlpha, kAlpha, kAlpha, 0});
        cout[0] = aout[0] = kRegSpare0 << 8;
        stages = 1;
    }
    w.method(0x0AC0, stages);
    for (uint32_t s = 0; s < stages; ++s) w.word(cin[s]);
    w.method(0x0260, stages);
    for (uint32_t s = 0; s < stages; ++s) w.word(ain[s]);
    w.method(0x1E40, stages);
    for (uint32_t s = 0; s < stages; ++s) w.word(cout[s]);
    w.method(0x0AA0, stages);
    for (uint32_t s = 0; s < stages; ++s) w.word(aout[s]);
    // Final: spare 0, or fog alpha x spare 0 + (1 - fog alpha) x fog colour.
    const bool fog = render_state(kRsFogEnable) != 0;
    w.one(0x0288, fog ? (kRegFog | kAlpha) << 24 | kRegSpare0 << 16 | kRegFog << 8 : kRegSpare0);
    w.one(0x028C, (kRegSpare0 | kAlpha) << 8);
    w.one(0x1E60, stages);
}

bool bump_operation(uint32_t stage) {
    const uint32_t op = stage_state(stage, kTssColorOp);
    return op == kOpBumpEnv || op == kOpBumpEnvLuminance;
}

// Each bound stage samples its texture (2D, or cube map); a stage after a bump-environment one
// moves its coordinates by that stage's texel, with that stage's bump matrix, luminance scale
// and offset in its own bump registers (+0x28 m00, m01, m11, m10, scale, offset).
void build_texture_program(GroupWords& w) {
    constexpr uint32_t kBumpEnvMode = 6, kBumpEnvLuminanceMode = 7;
    uint32_t word = 0;
    for (uint32_t s = 0; s < 4; ++s) {
        const GuestVa t = draw_state().texture[s];
        if (!t) continue;
        uint32_t mode = (load32(t + kHdrFormat) >> 2) & 1 ? 3u : 1u;
        if (s && bump_operation(s - 1)) {
            mode = stage_state(s - 1, kTssColorOp) == kOpBumpEnv ? kBumpEnvMode : kBumpEnvLuminanceMode;
            w.method(0x1B28 + 64 * s, 6);
            for (uint32_t k = 0; k < 6; ++k) w.word(stage_state(s - 1, kTssBumpM00 + k));
        }
        word |= mode << (5 * s);
    }
    w.one(0x1E70, word);
}

}  // namespace guest::gfx
