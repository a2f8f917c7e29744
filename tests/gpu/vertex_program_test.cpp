// The vertex-program unit: the fields behind the test-side encoder, one row per opcode, the
// special values, the decoded form against the field form, and the program uploads.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "host/gpu/vertex_program.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/gpu/vsh_encode.h"

namespace {
// The values are the two-bit source codes that the encoder packs for each operand. The code picks
// the register file; the index then comes from the operand's own temp field or from the input and
// constant fields that all three operands share.
enum Sel : uint32_t { kTemp = 1, kInput = 2, kConst = 3 };

// The shared test encoder with this file's defaults: unset operands read a constant and the
// output goes to an output register.
struct Ins : vsh_test::Ins {
    // The base encoder reads an input by default and has output kind 0, which is a constant write,
    // so both are changed here. Assigning a whole operand later, such as {kInput}, resets it to
    // temporary 0, no negation and the identity swizzle.
    Ins() {
        a.src = b.src = c.src = kConst;
        out_reg = 1;
    }
};

class VshTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        m(0x1E98, 0);  // the first method applies the power-on defaults
    }
    static void m(uint32_t method, uint32_t p) { nv2a_exec_method(0, method, p); }
    // The upload slot is set once and moves on by itself after each fourth word. No final bit is
    // added, so the caller must set it on the last instruction unless the run is meant to fail.
    void load(std::initializer_list<Ins> prog, uint32_t slot = 0) {
        m(0x1E9C, slot);
        for (const Ins& i : prog) {
            const auto w = vsh_test::encode(i);
            for (uint32_t k = 0; k < 4; ++k) m(0x0B00 + 4 * k, w[k]);
        }
        // Execution starts at the slot just filled; the upload slot and the start slot are
        // separate registers.
        m(0x1EA0, slot);
    }
    // Copies the bit pattern of each float, so values such as -0 reach the constant unchanged.
    static void constant(uint32_t k, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t u;
            std::memcpy(&u, &v[i], 4);
            vsh_set_constant_component(k, i, u);
        }
    }
    // Runs both forms, requires them to agree and returns the record.
    TransformedVertex run(const Float4* in, int expect = 1) {
        TransformedVertex a{}, b{};
        // The second run sees whatever state the first one left. That is harmless while constant
        // writes are off, as SetUp leaves them; a program that writes constants needs them
        // restored between the runs, as the random test does.
        EXPECT_EQ(vsh_run_fields(in, &a), expect);
        EXPECT_EQ(vsh_run_decoded(in, &b), expect);
        // The comparison is bitwise, so a NaN must match in every bit and 0 differs from -0. When
        // failure is expected, only the return values are checked.
        if (expect) {
            EXPECT_EQ(std::memcmp(a.f, b.f, sizeof(a.f)), 0);
        }
        return a;
    }
    Float4 in_[16];
};

// Neighbouring fields get different values where possible, so a field read from the wrong bits
// shows up as a wrong number instead of passing by chance.
TEST(VshInstructionTest, EachFieldComesFromItsBits) {
    Ins i;
    i.mac = 0xD;
    i.ilu = 5;
    i.constant = 0xA5;
    i.input = 0xC;
    i.a = {kTemp, 0x9, 1, {3, 2, 1, 0}};
    i.b = {kInput, 0x6, 1, {1, 1, 2, 3}};
    i.c = {kConst, 0xB, 1, {2, 3, 0, 1}};
    i.mac_mask = 0xA;
    i.dest = 0x7;
    i.ilu_mask = 0x5;
    i.out_mask = 0x9;
    i.out_reg = 0;
    i.out_addr = 0xC3;
    i.out_ilu = 1;
    i.rel = 1;
    i.final = 1;
    const auto w = vsh_test::encode(i);
    const VshInstruction f = vsh_instruction(w.data());
    EXPECT_EQ(f.mac, 0xDu);
    EXPECT_EQ(f.ilu, 5u);
    EXPECT_EQ(f.const_index, 0xA5u);
    EXPECT_EQ(f.input_index, 0xCu);
    EXPECT_EQ(f.a_sel, 1u);
    EXPECT_EQ(f.a_temp, 9u);
    EXPECT_EQ(f.a_neg, 1u);
    EXPECT_EQ(f.a_swz[0], 3u);
    EXPECT_EQ(f.a_swz[3], 0u);
    EXPECT_EQ(f.b_sel, 2u);
    EXPECT_EQ(f.b_temp, 6u);
    EXPECT_EQ(f.b_swz[0], 1u);
    EXPECT_EQ(f.c_sel, 3u);
    EXPECT_EQ(f.c_temp, 0xBu);  // split over w2 bits 0-1 and w3 bits 30-31
    EXPECT_EQ(f.c_swz[0], 2u);
    EXPECT_EQ(f.c_swz[3], 1u);
    EXPECT_EQ(f.mac_mask, 0xAu);
    EXPECT_EQ(f.temp_dst, 7u);
    EXPECT_EQ(f.ilu_mask, 5u);
    EXPECT_EQ(f.out_mask, 9u);
    // Kind 0 selects a constant as the output target and kind 1 an output register.
    EXPECT_EQ(f.out_kind, 0u);
    EXPECT_EQ(f.out_addr, 0xC3u);
    EXPECT_EQ(f.out_ilu, 1u);
    EXPECT_EQ(f.relative, 1u);
    EXPECT_EQ(f.final, 1u);
    // The C temporary's high bits sit at the bottom of w2, its low bits at the top of w3.
    EXPECT_EQ(w[2] & 3, 2u);
    // 0xB is binary 1011: the upper pair 10 gives 2 in w2 and the lower pair 11 gives 3 here.
    EXPECT_EQ(w[3] >> 30, 3u);
}

// One of mac and ilu is nonzero in each row, and mac decides which output register is read back.
// For example dph takes {1, 2, 3, 4} and {2, 3, 4, 5} to 2 + 6 + 12 + 5 = 25 in all components.
struct OpCase {
    const char* name;
    uint32_t mac, ilu;
    float a[4], b[4], c[4];
    float expect[4];
};

constexpr float kInf = INFINITY;
// A = v0, B = c5, C = R3 (loaded from c6 by a first instruction). MAC results go to o9 and
// ILU results to o10, both unclamped.
const OpCase kOps[] = {
    {"mov", 1, 0, {1, -2, 3, 4}, {}, {}, {1, -2, 3, 4}},
    {"mul", 2, 0, {1, 2, 3, 4}, {2, 3, 4, 5}, {}, {2, 6, 12, 20}},
    {"add", 3, 0, {1, 2, 3, 4}, {}, {10, 20, 30, 40}, {11, 22, 33, 44}},
    {"mad", 4, 0, {1, 2, 3, 4}, {2, 3, 4, 5}, {1, 1, 1, 1}, {3, 7, 13, 21}},
    {"dp3", 5, 0, {1, 2, 3, 4}, {2, 3, 4, 5}, {}, {20, 20, 20, 20}},
    {"dph", 6, 0, {1, 2, 3, 4}, {2, 3, 4, 5}, {}, {25, 25, 25, 25}},
    {"dp4", 7, 0, {1, 2, 3, 4}, {2, 3, 4, 5}, {}, {40, 40, 40, 40}},
    {"dst", 8, 0, {9, 2, 3, 9}, {9, 4, 9, 5}, {}, {1, 8, 3, 5}},
    {"min", 9, 0, {1, 5, -3, 4}, {2, 3, -4, 4}, {}, {1, 3, -4, 4}},
    {"max", 10, 0, {1, 5, -3, 4}, {2, 3, -4, 4}, {}, {2, 5, -3, 4}},
    {"slt", 11, 0, {1, 5, -3, 4}, {2, 3, -4, 4}, {}, {1, 0, 0, 0}},
    {"sge", 12, 0, {1, 5, -3, 4}, {2, 3, -4, 4}, {}, {0, 1, 1, 1}},
    {"mac14 acts as mov", 14, 0, {7, 6, 5, 4}, {}, {}, {7, 6, 5, 4}},
    {"mac15 acts as mov", 15, 0, {7, 6, 5, 4}, {}, {}, {7, 6, 5, 4}},
    {"ilu mov", 0, 1, {}, {}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    {"rcp", 0, 2, {}, {}, {4, 0, 0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}},
    {"rcp of -0 is +inf", 0, 2, {}, {}, {-0.0f, 0, 0, 0}, {kInf, kInf, kInf, kInf}},
    {"rcc clamps small", 0, 3, {}, {}, {1e30f, 0, 0, 0}, {5.42101e-20f, 5.42101e-20f, 5.42101e-20f, 5.42101e-20f}},
    {"rcc clamps large", 0, 3, {}, {}, {-1e-30f, 0, 0, 0}, {-1.884467e19f, -1.884467e19f, -1.884467e19f, -1.884467e19f}},
    {"rsq of a negative", 0, 4, {}, {}, {-4, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"exp", 0, 5, {}, {}, {2.5f, 0, 0, 0}, {4, 0.5f, 5.656854f, 1}},
    {"log", 0, 6, {}, {}, {-12, 0, 0, 0}, {3, 1.5f, 3.5849625f, 1}},
    {"log of 0", 0, 6, {}, {}, {0, 0, 0, 0}, {-kInf, 1, -kInf, 1}},
    {"lit power 0", 0, 7, {}, {}, {0.5f, 0.8f, 0, 0}, {1, 0.5f, 1, 1}},
    {"lit power 2", 0, 7, {}, {}, {0.5f, 0.5f, 0, 2}, {1, 0.5f, 0.25f, 1}},
    {"lit negative x", 0, 7, {}, {}, {-0.5f, 0.5f, 0, 2}, {1, 0, 0, 1}},
};

// An instruction has a single constant index, so B and C cannot come from two different constants.
// The first instruction therefore copies c6 to R3, and the tested one reads c5 for B and R3 for C.
TEST_F(VshTest, OneRowPerOpcode) {
    for (const OpCase& c : kOps) {
        Ins load_c;  // mov R3 = c6
        load_c.mac = 1;
        load_c.constant = 6;
        load_c.a = {kConst};
        load_c.mac_mask = 0xF;
        load_c.dest = 3;
        Ins op;
        op.mac = c.mac;
        op.ilu = c.ilu;
        op.constant = 5;
        op.input = 0;
        op.a = {kInput};
        op.b = {kConst};
        op.c = {kTemp, 3};
        op.dest = 15;  // no temporary written
        op.out_reg = 1;
        op.out_addr = c.mac ? 9 : 10;
        // Chooses which unit feeds the output register; with the wrong unit selected the row would
        // read the idle one.
        op.out_ilu = c.mac ? 0 : 1;
        op.out_mask = 0xF;
        op.final = 1;
        load({load_c, op});
        constant(5, c.b[0], c.b[1], c.b[2], c.b[3]);
        constant(6, c.c[0], c.c[1], c.c[2], c.c[3]);
        in_[0] = {c.a[0], c.a[1], c.a[2], c.a[3]};
        const TransformedVertex v = run(in_);
        const float* got = v.f + (c.mac ? tv::kTex : tv::kTex + 4);
        // Allows a few units in the last place, because expected values such as 5.656854 are
        // rounded. The two forms were already compared bit for bit in run.
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got[k], c.expect[k]) << c.name << " component " << k;
    }
}

TEST_F(VshTest, ArlSetsTheAddressRegisterForRelativeConstants) {
    constant(7, 1, 2, 3, 4);
    Ins arl;
    arl.mac = 13;
    arl.a = {kInput};
    arl.mac_mask = 0xF;
    arl.dest = 2;  // arl never writes a temporary
    Ins mov;
    mov.mac = 1;
    mov.constant = 4;
    mov.rel = 1;
    mov.a = {kConst};
    mov.out_addr = 9;
    mov.out_mask = 0xF;
    mov.final = 1;
    load({arl, mov});
    in_[0] = {2.9995f, 0, 0, 1};  // floor(2.9995 + 0.001) = 3
    TransformedVertex v = run(in_);
    // a0 = 3 plus index 4 selects constant 7, whose w is 4.
    EXPECT_EQ(v.f[tv::kTex + 3], 4.0f);
    // a0 + index = 192 reads constant 0.
    constant(0, 9, 9, 9, 9);
    // 188 + 4 is one past the last constant, 191.
    in_[0] = {188, 0, 0, 1};
    v = run(in_);
    EXPECT_EQ(v.f[tv::kTex], 9.0f);
}

TEST_F(VshTest, AddressRegisterConversionIsClampedAndDefinedForNaN) {
    // Converting NaN or a value out of range to an integer is undefined in C++, so these results
    // must come from explicit handling, with limits of 4096 either way.
    EXPECT_EQ(vsh_address_from_float(NAN), 0);
    EXPECT_EQ(vsh_address_from_float(1e30f), 4096);
    EXPECT_EQ(vsh_address_from_float(-1e30f), -4096);
    // The conversion rounds down; truncation would give 0 here.
    EXPECT_EQ(vsh_address_from_float(-0.5f), -1);
}

// When both units are active, dest applies to the MAC result alone. With v0 = 4 and c1 = 2 the MAC
// gives 4 * 2 + 4 = 12 in R5, while the ILU gives 1 / 4 in R1.
TEST_F(VshTest, MacAndIluTogetherSendTheIluResultToR1) {
    constant(1, 2, 2, 2, 2);
    Ins both;  // mad R5 = v0 * c1 + v0 ; rcp R1 = 1 / v0.x
    both.mac = 4;
    both.ilu = 2;
    both.constant = 1;
    both.a = {kInput};
    both.b = {kConst};
    both.c = {kInput};
    both.mac_mask = 0xF;
    both.ilu_mask = 0xF;
    both.dest = 5;
    // Temporaries are not part of the record, so two moves copy R5 and R1 to o9 and o10 where the
    // test can see them.
    Ins out5;
    out5.mac = 1;
    out5.a = {kTemp, 5};
    out5.out_addr = 9;
    out5.out_mask = 0xF;
    Ins out1;
    out1.mac = 1;
    out1.a = {kTemp, 1};
    out1.out_addr = 10;
    out1.out_mask = 0xF;
    out1.final = 1;
    load({both, out5, out1});
    in_[0] = {4, 4, 4, 4};
    const TransformedVertex v = run(in_);
    EXPECT_EQ(v.f[tv::kTex], 12.0f);
    EXPECT_EQ(v.f[tv::kTex + 4], 0.25f);
}

// The second instruction reads R12 without any instruction naming it as a destination, so the
// value can only come from the write to output 0. On the way to diffuse, 2 is clamped to 1 and -1
// to 0.
TEST_F(VshTest, OutputAddressZeroIsThePositionReadableAsR12) {
    Ins pos;
    pos.mac = 1;
    pos.a = {kInput};
    pos.out_addr = 0;
    pos.out_mask = 0xF;
    Ins back;
    back.mac = 1;
    back.a = {kTemp, 12};
    back.out_addr = 3;  // diffuse, clamped
    back.out_mask = 0xF;
    back.final = 1;
    load({pos, back});
    in_[0] = {0.25f, 2, -1, 0.5f};
    const TransformedVertex v = run(in_);
    EXPECT_EQ(v.f[0], 0.25f);
    EXPECT_EQ(v.f[3], 0.5f);
    EXPECT_EQ(v.f[tv::kDiffuse + 0], 0.25f);
    EXPECT_EQ(v.f[tv::kDiffuse + 1], 1.0f);
    EXPECT_EQ(v.f[tv::kDiffuse + 2], 0.0f);
}

// The fog output reaches the record whole, whatever the program writes to the point size.
TEST_F(VshTest, TheFogOutputIsKeptWhole) {
    Ins fog;
    fog.mac = 1;
    // Operand A already reads a constant by default, so setting the index is enough.
    fog.constant = 3;
    fog.out_addr = 5;
    fog.out_mask = 0xF;
    Ins size;
    size.mac = 1;
    size.constant = 4;
    size.out_addr = 6;
    size.out_mask = 0xF;
    size.final = 1;
    load({fog, size});
    constant(3, 1, 2, 3, 4);
    constant(4, 9, 9, 9, 9);
    const TransformedVertex v = run(in_);
    EXPECT_EQ(std::vector<float>(v.f + tv::kFog, v.f + tv::kFog + 4), (std::vector<float>{1, 2, 3, 4}));
}

// With the enable at 0 the program still succeeds, but its write to constant 100 is dropped. The
// field form is called directly here, so each step makes exactly one run.
TEST_F(VshTest, ConstantWritesNeedTheEnable) {
    Ins w;
    w.mac = 1;
    w.a = {kInput};
    w.out_reg = 0;
    w.out_addr = 100;
    w.out_mask = 0xF;
    w.final = 1;
    load({w});
    in_[0] = {5, 6, 7, 8};
    TransformedVertex v;
    ASSERT_EQ(vsh_run_fields(in_, &v), 1);
    EXPECT_EQ(vsh_constant(100)[0], 0.0f);
    m(0x1E98, 1);
    ASSERT_EQ(vsh_run_fields(in_, &v), 1);
    EXPECT_EQ(vsh_constant(100)[3], 8.0f);
}

TEST_F(VshTest, AProgramWithoutFinalInstructionFails) {
    Ins i;
    i.mac = 1;
    // 135 is the last program slot, so an instruction there without the final bit leaves nowhere
    // to continue and the run returns 0.
    load({i}, 135);
    run(in_, 0);
    m(0x1EA0, 200);  // start beyond the program slots
    run(in_, 0);
}

TEST_F(VshTest, UploadsPastSlot135AreDropped) {
    m(0x1E9C, 135);
    // Taken after the slot is set, so that only the word uploads below count.
    const uint32_t gen = nv2a_state().program_generation;
    // The fifth word goes back to the first method address. Four words fill slot 135 and move the
    // load slot to 136; the fifth then changes neither the program nor the generation, hence gen +
    // 4 and a last stored word of 0x103.
    for (uint32_t k = 0; k < 5; ++k) m(0x0B00 + 4 * (k & 3), 0x100 + k);
    EXPECT_EQ(nv2a_state().program[135][3], 0x103u);
    EXPECT_EQ(nv2a_state().program_generation, gen + 4);
    EXPECT_EQ(nv2a_state().program_load_slot, 136u);
}

TEST_F(VshTest, TheDecodedProgramFollowsTheGeneration) {
    Ins a;
    a.mac = 1;
    a.a = {kInput};
    a.out_addr = 9;
    a.out_mask = 0xF;
    a.final = 1;
    load({a});
    in_[0] = {1, 2, 3, 4};
    EXPECT_EQ(run(in_).f[tv::kTex], 1.0f);
    // Only the x swizzle changes, in the same slot. A decoded copy kept from the first load would
    // still return 1, where the new program takes w and returns 4.
    a.a.sw[0] = 3;
    load({a});
    EXPECT_EQ(run(in_).f[tv::kTex], 4.0f);
}

TEST_F(VshTest, DecodedFormEqualsFieldFormOverRandomPrograms) {
    // The fixed seed makes a failing program number repeatable with the same standard library.
    std::mt19937 rng(77);
    std::uniform_int_distribution<uint32_t> word;
    std::uniform_real_distribution<float> val(-4.0f, 4.0f);
    for (int prog = 0; prog < 400; ++prog) {
        const uint32_t len = 1 + rng() % 12;
        // The highest start is 119 and the longest program has 12 instructions, so the last slot
        // used is at most 130 and no upload is dropped.
        const uint32_t start = rng() % 120;
        m(0x1E9C, start);
        for (uint32_t i = 0; i < len; ++i) {
            uint32_t w[4] = {word(rng), word(rng), word(rng), word(rng)};
            // Bit 0 of w3 is the final flag. Left random, it would end about half of the programs
            // at their first instruction.
            w[3] = (w[3] & ~1u) | (i + 1 == len ? 1u : 0u);
            // Without the flag, execution can run on into slots filled by earlier rounds; both
            // forms must still agree on the outcome.
            if (prog % 10 == 0 && i + 1 == len) w[3] &= ~1u;  // now and then no final instruction
            for (uint32_t k = 0; k < 4; ++k) m(0x0B00 + 4 * k, w[k]);
        }
        m(0x1EA0, start);
        const bool writes = prog % 3 == 0;
        m(0x1E98, writes ? 1 : 0);
        for (uint32_t k = 0; k < kVshConstants; ++k) constant(k, val(rng), val(rng), val(rng), val(rng));
        for (Float4& v : in_) v = {val(rng), val(rng), val(rng), val(rng)};
        // With writes enabled the first run may change constants that the second would read. They
        // are saved here and put back before the decoded run, so both start from the same state.
        uint32_t saved[kVshConstants][4];
        std::memcpy(saved, nv2a_state().constants, sizeof(saved));
        TransformedVertex a{}, b{};
        const int ra = vsh_run_fields(in_, &a);
        uint32_t after_fields[kVshConstants][4];
        std::memcpy(after_fields, nv2a_state().constants, sizeof(saved));
        std::memcpy(nv2a_state().constants, saved, sizeof(saved));
        const int rb = vsh_run_decoded(in_, &b);
        ASSERT_EQ(ra, rb) << "program " << prog;
        if (ra) {
            ASSERT_EQ(std::memcmp(a.f, b.f, sizeof(a.f)), 0) << "program " << prog;
        }
        // Constants are a result of the program too, so both runs must leave the same bits there,
        // even when they fail.
        ASSERT_EQ(std::memcmp(after_fields, nv2a_state().constants, sizeof(saved)), 0) << "program " << prog;
    }
}

// The listing spells out the identity swizzle and prints R14 as encoded, unlike the shader text,
// which drops that swizzle and turns register 14 into R[0].
TEST(VshListing, ListingTexts) {
    char buf[64];
    const uint32_t wzyx[4] = {3, 2, 1, 0};
    vsh_listing_operand(buf, sizeof(buf), 3, 0, 0, 5, 1, 1, wzyx);
    EXPECT_STREQ(buf, "-c[a0.x+5].wzyx");
    const uint32_t xyzw[4] = {0, 1, 2, 3};
    vsh_listing_operand(buf, sizeof(buf), 1, 14, 0, 0, 0, 0, xyzw);
    EXPECT_STREQ(buf, "R14.xyzw");
}
}  // namespace
