/*
 * Builds a table of register combiner programs with expected RGBA results worked out by hand. The
 * small encoders pack register, mapping and destination choices into the hardware's input and
 * output words, and Builder places those words in the state array beside the pixel's inputs. Each
 * chain ends in want, which yields the finished Case that all() collects. Cases lean on the
 * starting values: unset words are zero, spare 0 starts with texture 0's alpha, and with both
 * final words zero the output is spare 0 itself.
 */
#pragma once
// Reference cases of the NV2A register combiners: combiner words, the pixel's inputs and the
// expected output colour. The CPU evaluator is tested against them; a GPU combiner shader can
// be run over the same table and must give the same colours.
#include <cstdint>
#include <vector>

#include "host/gpu/nv2a_state.h"

namespace combiner_cases {

// Register indices of the combiner register file.
enum Reg : uint32_t {
    kZero = 0, kC0 = 1, kC1 = 2, kFog = 3, kDiffuse = 4, kSpecular = 5,
    // kFinalSum and kFinalProduct appear only in final combiner words: the first is spare 0 plus
    // specular, the second is E * F.
    kTex0 = 8, kTex1 = 9, kSpare0 = 12, kSpare1 = 13, kFinalSum = 14, kFinalProduct = 15,
};
// Input mappings.
enum Map : uint32_t {
    // The value is the three-bit code that goes into bits 5 to 7 of an input byte. For x in [0,
    // 1], invert gives 1 - x, expand normal 2x - 1, expand negate 1 - 2x and half bias normal x -
    // 0.5. The two signed mappings let a negative register value through, where unsigned clamps it
    // to 0.
    kUnsigned = 0, kUnsignedInvert = 1, kExpandNormal = 2, kExpandNegate = 3,
    kHalfBiasNormal = 4, kHalfBiasNegate = 5, kSignedIdentity = 6, kSignedNegate = 7,
};

// One input byte: register, its alpha replicated when `alpha`, and the mapping.
constexpr uint32_t in(uint32_t reg, uint32_t map = kUnsigned, bool alpha = false) {
    // For example, in(kTex0, kUnsignedInvert, true) is 0x08 | 0x10 | 0x20 = 0x38, one minus
    // texture 0's alpha.
    return reg | (alpha ? 0x10u : 0u) | map << 5;
}
// There is no register holding 1, so it is made by inverting the zero register. Multiplying by it
// passes the other input through.
constexpr uint32_t one() { return in(kZero, kUnsignedInvert); }
// A sits in the top byte. A plain 0 is a valid input byte too: it reads the zero register
// unsigned.
constexpr uint32_t inputs(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }
// Output word: destinations of CD, AB and the sum, and the flags (dot products, multiplexer,
// scale/bias, blue to alpha).
constexpr uint32_t outputs(uint32_t cd, uint32_t ab, uint32_t sum, uint32_t flags = 0) {
    // Destination 0 is the zero register, used where a result is not wanted. outputs(kSpare0,
    // kSpare0, 0, kDotCd | kCdBlueToAlpha) gives 0x410CC.
    return cd | ab << 4 | sum << 8 | flags << 12;
}
// These are values before the shift by 12 in outputs. kBiasScale2 already contains the kBias bit,
// so the two are alternatives and not meant to be added.
constexpr uint32_t kDotCd = 0x01, kDotAb = 0x02, kMux = 0x04, kBias = 0x08, kBiasScale2 = 0x18, kScale4 = 0x20,
                   kCdBlueToAlpha = 0x40, kAbBlueToAlpha = 0x80;

// Colours are in R, G, B, A order, and textures holds four such groups, one per texture unit. name
// is a borrowed pointer, so it must outlive the case; the table uses string literals.
struct Case {
    const char* name;
    CombinerState state;
    float diffuse[4], specular[4], fog[4], textures[16];
    float want[4];
};

// Fills a Case through chained setters that return the builder itself. A builder does not convert
// to a Case, so a chain that lacks want cannot be pushed into the table.
struct Builder {
    Case c{};
    Builder(const char* name) {
        c.name = name;
        // Textures that a case leaves unset are opaque black. This is why many cases expect alpha
        // 1 without writing alpha: spare 0 starts from texture 0's alpha.
        for (int i = 0; i < 4; ++i) c.textures[4 * i + 3] = 1.0f;
        c.textures[3] = 1.0f;
    }
    // The stage count shares its word with the control bits, such as 0x100 for the multiplexer's
    // high bit and 0x1000 or 0x10000 for per-stage constants.
    Builder& stages(uint32_t n, uint32_t control_bits = 0) { c.state.w[52] = n | control_bits; return *this; }
    Builder& stage_program(uint32_t p) { c.state.w[53] = p; return *this; }
    // The state keeps eight words per group: colour inputs from 0, alpha inputs from 8, colour
    // outputs from 16, alpha outputs from 24. stage must be 0 to 7, as stage 8 would land in the
    // next group.
    Builder& colour(uint32_t stage, uint32_t in_word, uint32_t out_word) {
        c.state.w[stage] = in_word;
        c.state.w[16 + stage] = out_word;
        return *this;
    }
    Builder& alpha(uint32_t stage, uint32_t in_word, uint32_t out_word) {
        c.state.w[8 + stage] = in_word;
        c.state.w[24 + stage] = out_word;
        return *this;
    }
    // Constants are packed as 0xAARRGGBB, unlike the R, G, B, A order of the float arrays.
    Builder& constants(uint32_t stage, uint32_t k0, uint32_t k1) {
        c.state.w[32 + stage] = k0;
        c.state.w[40 + stage] = k1;
        return *this;
    }
    // w0 packs A, B, C, D and w1 packs E, F, G and a flags byte. The final combiner has its own
    // two constants, separate from those of the stages.
    Builder& final_words(uint32_t w0, uint32_t w1, uint32_t k0 = 0, uint32_t k1 = 0) {
        c.state.w[48] = w0;
        c.state.w[49] = w1;
        c.state.w[50] = k0;
        c.state.w[51] = k1;
        return *this;
    }
    Builder& diffuse(float r, float g, float b, float a) { set(c.diffuse, r, g, b, a); return *this; }
    Builder& specular(float r, float g, float b, float a) { set(c.specular, r, g, b, a); return *this; }
    Builder& fog(float r, float g, float b, float a) { set(c.fog, r, g, b, a); return *this; }
    // t must be 0 to 3, the four groups of the array.
    Builder& texture(int t, float r, float g, float b, float a) { set(c.textures + 4 * t, r, g, b, a); return *this; }
    Case want(float r, float g, float b, float a) {
        set(c.want, r, g, b, a);
        return c;
    }
    static void set(float* v, float r, float g, float b, float a) {
        v[0] = r;
        v[1] = g;
        v[2] = b;
        v[3] = a;
    }
};

inline std::vector<Case> all() {
    const float k16 = 16 / 255.0f, k128 = 128 / 255.0f;
    std::vector<Case> v;
    v.push_back(Builder("no stages, no final combiner, no texture: spare 0 is (0, 0, 0, 1)").want(0, 0, 0, 1));
    v.push_back(Builder("no stages, texture on stage 0: spare 0 alpha is texture 0 alpha")
                    .stage_program(1)
                    .texture(0, 0.9f, 0.9f, 0.9f, 0.25f)
                    .want(0, 0, 0, 0.25f));
    v.push_back(Builder("diffuse times texture 0 in colour and alpha")
                    .stages(1)
                    .stage_program(1)
                    .colour(0, inputs(in(kDiffuse), in(kTex0), in(kZero), in(kZero)), outputs(0, kSpare0, 0))
                    .alpha(0, inputs(in(kDiffuse, kUnsigned, true), in(kTex0, kUnsigned, true), 0, 0),
                           outputs(0, kSpare0, 0))
                    .diffuse(0.5f, 1, 0.25f, 0.8f)
                    .texture(0, 0.5f, 0.5f, 1, 0.5f)
                    .want(0.25f, 0.5f, 0.25f, 0.4f));
    // No alpha portion runs, so alpha stays at the texture's 0.5; multiplying by the diffuse alpha
    // as well would give 0.4.
    v.push_back(Builder("diffuse times texture 0 in colour only, spare 0 as the final colour")
                    .stages(1)
                    .stage_program(1)
                    .colour(0, inputs(in(kDiffuse), in(kTex0), in(kZero), in(kZero)), outputs(0, kSpare0, 0))
                    .diffuse(0.5f, 1, 0.25f, 0.8f)
                    .texture(0, 0.5f, 0.5f, 1, 0.5f)
                    .want(0.25f, 0.5f, 0.25f, 0.5f));
    // Stage 1 reads the constant set for stage 0, because the per-stage control bit is clear. G is
    // the second byte of its word, hence the shift by 8.
    v.push_back(Builder("diffuse times texture 0, plus constant 0, through the final combiner's D and G")
                    .stages(2)
                    .stage_program(1)
                    .colour(0, inputs(in(kDiffuse), in(kTex0), in(kZero), in(kZero)), outputs(0, kSpare0, 0))
                    .colour(1, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .constants(0, 0x80402010, 0)
                    .final_words(in(kSpare0), in(kSpare0, kUnsigned, true) << 8)
                    .diffuse(0.5f, 0.25f, 1, 0.5f)
                    .texture(0, 0.5f, 0.5f, 0.5f, 0.75f)
                    .want(0.25f + 64 / 255.0f, 0.125f + 32 / 255.0f, 0.5f + 16 / 255.0f, 0.75f));
    v.push_back(Builder("texture 0 tinted by constant 0 through the final combiner's D and G")
                    .stages(1)
                    .stage_program(1)
                    .colour(0, inputs(in(kTex0), in(kC0), in(kZero), in(kZero)), outputs(0, kSpare0, 0))
                    .constants(0, 0x80402010, 0)
                    .final_words(in(kSpare0), in(kSpare0, kUnsigned, true) << 8)
                    .texture(0, 0.5f, 1, 0.25f, 0.75f)
                    .want(0.5f * 64 / 255.0f, 32 / 255.0f, 0.25f * 16 / 255.0f, 0.75f));
    // Each stage adds 16/255 of red, so eight give 128/255. Stage 1's own constant is full red,
    // which would saturate the result if it were used.
    v.push_back(Builder("stage count 12 runs 8 stages, all with stage 0's constant")
                    .stages(12)
                    .colour(0, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .colour(1, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .colour(2, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .colour(3, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .colour(4, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .colour(5, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .colour(6, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .colour(7, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .constants(0, 0x00100000, 0)
                    .constants(1, 0x00FF0000, 0)
                    .want(8 * k16, 0, 0, 1));
    // 16 + 32 = 48; sharing stage 0's constant would give 32.
    v.push_back(Builder("per-stage constants with control bit 12")
                    .stages(2, 0x1000)
                    .colour(0, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .colour(1, inputs(in(kSpare0), one(), in(kC0), one()), outputs(0, 0, kSpare0))
                    .constants(0, 0x00100000, 0)
                    .constants(1, 0x00200000, 0)
                    .want(48 / 255.0f, 0, 0, 1));
    // Stage 0's constant is blue and stage 1's is green, so the output colour shows which one was
    // read.
    v.push_back(Builder("per-stage constant 1 with control bit 16")
                    .stages(2, 0x10000)
                    .colour(1, inputs(in(kC1), one(), in(kZero), in(kZero)), outputs(0, kSpare0, 0))
                    .constants(0, 0, 0x000000FF)
                    .constants(1, 0, 0x0000FF00)
                    .want(0, 1, 0, 1));
    // Multiplexer: AB = red, CD = green, chosen by spare 0 alpha = texture 0 alpha.
    auto mux = [](const char* name, uint32_t control, float alpha) {
        // The lambda returns a Builder by value, a copy of the chained temporary, so want can
        // still be called on it. Only colour is multiplexed, so the expected alpha repeats the
        // selector.
        return Builder(name)
            .stages(1, control)
            .stage_program(1)
            .colour(0, inputs(in(kC0), one(), in(kC1), one()), outputs(0, 0, kSpare0, kMux))
            .constants(0, 0x00FF0000, 0x0000FF00)
            .texture(0, 0, 0, 0, alpha);
    };
    // 0.5 * 255 is 127.5, which must be truncated: rounding up to 128 would make it even and
    // select AB.
    v.push_back(mux("multiplexer on the low bit: alpha 0.5 -> 127, odd, selects CD", 0, 0.5f).want(0, 1, 0, 0.5f));
    v.push_back(mux("multiplexer on the low bit: alpha 0.4 -> 102, even, selects AB", 0, 0.4f).want(1, 0, 0, 0.4f));
    v.push_back(mux("multiplexer on the high bit: alpha 0.2 selects AB", 0x100, 0.2f).want(1, 0, 0, 0.2f));
    v.push_back(mux("multiplexer on the low bit: alpha 0.2 -> 51, odd, selects CD", 0, 0.2f).want(0, 1, 0, 0.2f));
    // Alpha 0.75 has the high bit set, so CD is taken: constant 1's alpha 0xC0, not constant 0's
    // 0x40.
    v.push_back(Builder("multiplexer in the alpha portion follows the same bit")
                    .stages(1, 0x100)
                    .stage_program(1)
                    .alpha(0, inputs(in(kC0, kUnsigned, true), one(), in(kC1, kUnsigned, true), one()),
                           outputs(0, 0, kSpare0, kMux))
                    .constants(0, 0x40000000, 0xC0000000)
                    .texture(0, 0, 0, 0, 0.75f)
                    .want(0, 0, 0, 192 / 255.0f));
    // (0 - 0.5) * 2 = -1 has to survive in spare 1, so registers must hold negative values between
    // stages.
    v.push_back(Builder("bias and scale by two turns 0 into -1; negated it reads back as 1")
                    .stages(2)
                    .colour(0, inputs(in(kZero), one(), in(kZero), in(kZero)), outputs(0, kSpare1, 0, kBiasScale2))
                    .colour(1, inputs(in(kSpare1, kSignedNegate), one(), in(kZero), in(kZero)), outputs(0, kSpare0, 0))
                    .want(1, 1, 1, 1));
    // 0.502 * 4 = 2.008 is stored as 1, and 1 * 128/255 is the result. The signed read matters,
    // since an unsigned one could hide a missing clamp; unclamped, the product would be 1.008.
    v.push_back(Builder("scale by four clamps at 1 before the next stage reads it")
                    .stages(2)
                    .colour(0, inputs(in(kC0), one(), in(kZero), in(kZero)), outputs(0, kSpare1, 0, kScale4))
                    .colour(1, inputs(in(kSpare1, kSignedIdentity), in(kC1), in(kZero), in(kZero)),
                            outputs(0, kSpare0, 0))
                    .constants(0, 0x00808080, 0x00808080)
                    .want(k128, k128, k128, 1));
    v.push_back(Builder("colour sum and alpha sum to one register change RGB and alpha separately")
                    .stages(1)
                    .colour(0, inputs(in(kDiffuse), one(), in(kZero), in(kZero)), outputs(0, 0, kSpare0))
                    .alpha(0, inputs(in(kSpecular, kUnsigned, true), one(), 0, 0), outputs(0, 0, kSpare0))
                    .diffuse(0.2f, 0.4f, 0.6f, 0.9f)
                    .specular(0, 0, 0, 0.3f)
                    .want(0.2f, 0.4f, 0.6f, 0.3f));
    // 0.5 * (0.2 + 0.4 + 0.6) = 0.6. Without the blue copy, alpha would stay at 1.
    v.push_back(Builder("dot product AB in every channel, its blue copied to alpha")
                    .stages(1)
                    .colour(0, inputs(in(kDiffuse), in(kTex0), in(kZero), in(kZero)),
                            outputs(0, kSpare0, 0, kDotAb | kAbBlueToAlpha))
                    .diffuse(0.5f, 0.5f, 0.5f, 1)
                    .texture(0, 0.2f, 0.4f, 0.6f, 1)
                    .want(0.6f, 0.6f, 0.6f, 0.6f));
    // AB writes 0.5 and CD writes 0.6 to the same register; 0.6 remains, so CD must be written
    // after AB.
    v.push_back(Builder("dot product CD with blue to alpha; a later write of the same register wins")
                    .stages(1)
                    .colour(0, inputs(in(kDiffuse), one(), in(kDiffuse), in(kTex0)),
                            outputs(kSpare0, kSpare0, 0, kDotCd | kCdBlueToAlpha))
                    .diffuse(0.5f, 0.5f, 0.5f, 1)
                    .texture(0, 0.2f, 0.4f, 0.6f, 1)
                    .want(0.6f, 0.6f, 0.6f, 0.6f));
    // A reads diffuse blue, 0.3, and not its alpha, 0.9. CD computes 1 - 0.25 = 0.75 into spare 1,
    // which the output does not show.
    v.push_back(Builder("alpha inputs read blue unless the alpha bit is set; mappings apply")
                    .stages(1)
                    .alpha(0, inputs(in(kDiffuse), one(), in(kTex0, kUnsignedInvert, true), one()),
                           outputs(kSpare1, kSpare0, 0))
                    .colour(0, 0, 0)
                    .diffuse(0.1f, 0.2f, 0.3f, 0.9f)
                    .texture(0, 0, 0, 0, 0.25f)
                    .want(0, 0, 0, 0.3f));
    // With A = 1 the white texture in C has weight 0, leaving diffuse plus specular.
    v.push_back(Builder("final combiner with A = 1 gives B + D; alpha from G")
                    .final_words(inputs(one(), in(kDiffuse), in(kTex0), in(kSpecular)),
                                 inputs(0, 0, in(kDiffuse, kUnsigned, true), 0))
                    .diffuse(0.25f, 0.5f, 0.1f, 0.8f)
                    .specular(0.25f, 0.25f, 0.1f, 0)
                    .texture(0, 1, 1, 1, 1)
                    .want(0.5f, 0.75f, 0.2f, 0.8f));
    // Fog alpha 0.25 is the weight: a quarter of red diffuse plus three quarters of the blue fog
    // colour.
    v.push_back(Builder("final combiner lerp: (1 - A) C + A B + D")
                    .final_words(inputs(in(kFog, kUnsigned, true), in(kDiffuse), in(kFog), in(kZero)),
                                 inputs(0, 0, in(kDiffuse, kUnsigned, true), 0))
                    .diffuse(1, 0, 0, 1)
                    .fog(0, 0, 1, 0.25f)
                    .want(0.25f, 0, 0.75f, 1));
    // A = 0 passes C, the product (0.25, 0.5, 0), and D adds 64/255 of blue. Alpha is the second
    // final constant's 0x80.
    v.push_back(Builder("final product E * F and the final constants")
                    .final_words(inputs(in(kZero), in(kZero), in(kFinalProduct), in(kC0)),
                                 inputs(in(kDiffuse), in(kFog), in(kC1, kUnsigned, true), 0), 0x00000040, 0x80000000)
                    .diffuse(0.5f, 0.5f, 0.5f, 1)
                    .fog(0.5f, 1, 0, 1)
                    .want(0.25f, 0.5f, 64 / 255.0f, k128));
    // Spare 0's colour is 0, so the sum is 1 - specular. G is left at the zero register, which
    // makes alpha 0.
    v.push_back(Builder("final sum with inverted specular, unclamped then clamped")
                    .final_words(inputs(in(kZero), in(kZero), in(kFinalSum), in(kZero)), 0x40)
                    .specular(0.25f, 1, 0, 0)
                    .want(0.75f, 0, 1, 0));
    // The sums are 1.75, 1 and 2. Clamping to 1 first makes every channel 1 - 0.5 = 0.5; without
    // it red would reach 1.25 and be output as 1.
    v.push_back(Builder("final sum with inverted spare 0 and specular, clamped to 1 before mapping")
                    .final_words(inputs(in(kZero), in(kZero), in(kFinalSum, kHalfBiasNormal), in(kZero)), 0xE0)
                    .specular(0.25f, 1, 0, 0)
                    .want(0.5f, 0.5f, 0.5f, 0));
    // Expanding 0xFF, 0x80 and 0x00 gives 1, 1/255 and -1. Blue becomes 1 * -1 and is clamped to 0
    // at the output.
    v.push_back(Builder("final product of the final sum and an expanded constant")
                    .final_words(inputs(in(kZero), in(kZero), in(kZero), in(kFinalProduct)),
                                 inputs(in(kFinalSum), in(kC0, kExpandNormal), in(kC0, kUnsigned, true), 0),
                                 0xFFFF8000)
                    .specular(0.5f, 0.25f, 1, 0)
                    .want(0.5f, 0.25f / 255, 0, 1));
    // 1 - 2x turns 0, 1 and 0.5 into 1, -1 and 0, and the negative green is output as 0.
    v.push_back(Builder("output is clamped to [0, 1]")
                    .stages(1)
                    .colour(0, inputs(in(kDiffuse, kExpandNegate), one(), in(kZero), in(kZero)), outputs(0, kSpare0, 0))
                    .diffuse(0, 1, 0.5f, 1)
                    .want(1, 0, 0, 1));
    // Spare 1 becomes (-0.25, 0.5, 0). Stage 1 adds (0.5, 0.75, 0) * (0.25, 1, 0.5), giving red
    // -0.125, which the output clamps to 0, and green 1.25, clamped to 1. Dropping the sign would
    // leave red at 0.125. Alpha is 0.5 * 0.75 = 0.375.
    v.push_back(Builder("a biased register read signed keeps its sign; inverted and replicated inputs")
                    .stages(2)
                    .stage_program(1)
                    .colour(0, inputs(in(kDiffuse), one(), 0, 0), outputs(0, kSpare1, 0, kBias))
                    .alpha(0, inputs(0, 0, in(kTex0, kUnsignedInvert, true), in(kDiffuse, kUnsigned, true)),
                           outputs(kSpare0, 0, 0))
                    .colour(1, inputs(in(kSpare1, kSignedIdentity), one(), in(kTex0, kUnsignedInvert), in(kDiffuse)),
                            outputs(0, 0, kSpare0))
                    .diffuse(0.25f, 1, 0.5f, 0.75f)
                    .texture(0, 0.5f, 0.25f, 1, 0.5f)
                    .final_words(inputs(0, 0, 0, in(kSpare0, kSignedIdentity)),
                                 inputs(0, 0, in(kSpare0, kUnsigned, true), 0))
                    .want(0, 1, 0, 0.375f));
    // Alpha 0.75 selects CD in both portions: one minus the texture colour, and the specular
    // alpha.
    v.push_back(Builder("multiplexer between register inputs in colour and alpha")
                    .stages(1, 0x100)
                    .stage_program(1)
                    .colour(0, inputs(in(kDiffuse), one(), in(kTex0, kUnsignedInvert), one()), outputs(0, 0, kSpare0, kMux))
                    .alpha(0, inputs(in(kDiffuse, kUnsigned, true), one(), in(kSpecular, kUnsigned, true), one()),
                           outputs(0, 0, kSpare0, kMux))
                    .diffuse(0.1f, 0.2f, 0.3f, 0.4f)
                    .specular(0, 0, 0, 0.6f)
                    .texture(0, 0.25f, 0.5f, 1, 0.75f)
                    .want(0.75f, 0.5f, 0, 0.6f));
    // Red gives 1 * 128/255 and green 128/255 * 64/255, so the sum is 0.50196 + 0.12598.
    v.push_back(Builder("dot product of two constants")
                    .stages(1)
                    .colour(0, inputs(in(kC0), in(kC1), 0, 0), outputs(0, kSpare0, 0, kDotAb))
                    .constants(0, 0x00FF8000, 0x00804000)
                    .want(0.627943f, 0.627943f, 0.627943f, 1));
    // A is 64/255 in each channel and C is 1, so each gets 191/255; red gains the other 64/255
    // from B.
    v.push_back(Builder("final lerp between constants: (1 - A) C + A B + D")
                    .final_words(inputs(in(kC0), in(kC1), one(), in(kDiffuse)),
                                 inputs(0, 0, in(kDiffuse, kUnsigned, true), 0), 0x40404040, 0x00FF0000)
                    .diffuse(0, 0, 0, 0.5f)
                    .want(1, 191 / 255.0f, 191 / 255.0f, 0.5f));
    return v;
}
}  // namespace combiner_cases
