/*
 * Runs the effect system's random, sine-table, angle and vector routines through call_guest and
 * compares their answers with values worked out on the host. Operands and results pass through
 * guest memory at kScratch, and the draws depend on the seed word at kSeed, which a test sets to a
 * chosen state before the call it checks. Run-time functions such as rand, sin and srand are
 * replaced by fakes that must be in place before the guest call. Several tests overwrite a
 * constant in guest memory and call again, which shows that the routine reads it there.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/effects/effects_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace effects;
using namespace effects_test;

namespace {
// The step is seed = seed * kA + kC mod 2^32 and the draw is the seed's low bits. From seed 0 it
// gives 12345, then 3554416254, whose remainder by 32768 is 5758.
constexpr uint32_t kA = 1103515245u, kC = 12345u;

// The seed that makes the next NextRandom() draw `draw`.
uint32_t seed_before(uint32_t draw) {
    // An odd number is its own inverse mod 8, so the start is right in 3 bits. Every round doubles
    // that to 6, 12, 24 and 48, so five rounds more than cover the 32 bits.
    uint32_t inverse = kA;  // Newton's iteration for the inverse of an odd number mod 2^32
    for (int i = 0; i < 5; ++i) inverse *= 2 - kA * inverse;
    // Solves seed * kA + kC = draw with wrapping unsigned arithmetic, so the whole new seed equals
    // draw and not just its low bits; seed_before(12345) is 0.
    return (draw - kC) * inverse;
}

class EffectRandomTest : public EffectsTest {
protected:
    // The run-time's rand answering the values in turn; counts its calls.
    void fake_rand(std::vector<uint32_t> values) {
        rand_values = std::move(values);
        // The fake is kept in the fixture so that it outlives this call. It reads rand_values when
        // rand is called, so a test may append answers later.
        fakes.emplace_back(std::make_unique<ScopedFake>(gva::CrtRand, [this] {
            // at() throws once the answers run out, so a draw too many fails the test instead of
            // reading past the vector.
            answer_eax(rand_values.at(rand_calls++));
            ret();
        }));
    }
    std::vector<uint32_t> rand_values;
    unsigned rand_calls = 0;
};

TEST_F(EffectRandomTest, NextRandomIsTheLowBitsOfItsOwnCongruence) {
    // Needs the seed to be 0 on entry: 0 * kA + kC is 12345.
    EXPECT_EQ(call_guest(gva::NextRandom, {}), 12345u);
    EXPECT_EQ(load32(kSeed), 12345u);
    EXPECT_EQ(call_guest(gva::NextRandom, {}), 5758u);
    EXPECT_EQ(load32(kSeed), 3554416254u);
    // The mod routine draws once; n = 0 draws as well and answers 0 instead of dividing.
    store32(kSeed, seed_before(1000));
    EXPECT_EQ(call_guest(gva::NextRandomMod, {7}), 1000u % 7);
    const uint32_t before = load32(kSeed);
    EXPECT_EQ(call_guest(gva::NextRandomMod, {0}), 0u);
    EXPECT_EQ(load32(kSeed), before * kA + kC);
}

TEST_F(EffectRandomTest, InitEffectSystemFillsTheSineTableThroughTheRunTimeSine) {
    std::vector<double> args;
    ScopedFake sine(gva::CrtSin, [&] {
        // The return address is at esp, so the double argument starts at esp + 4. Answering three
        // times the argument, which no real sine does, proves that the table holds what this call
        // returned.
        args.push_back(loadf64(cpu.esp + 4));
        fld(args.back() * 3.0);
        ret();
    });
    call_guest_v(gva::InitEffectSystem, {});
    ASSERT_EQ(args.size(), kSineEntries);
    // Read as the image's float and then widened, because the exact comparisons below would fail
    // with a more precise pi.
    const double pi = guest_load<float>(0x23121C);
    for (uint32_t i = 0; i < kSineEntries; ++i) {
        const double expected = ((i * 0.5) * pi) / 128.0;
        EXPECT_EQ(args[i], expected) << i;  // passed as a double, not rounded to a float
        EXPECT_EQ(table(i), static_cast<float>(expected * 3.0)) << i;
    }
    // The divisor comes from the image.
    guest_store<float>(kSineDivisor, 64.0f);
    // Without this, args[10] would still be the value from the first run.
    args.clear();
    call_guest_v(gva::InitEffectSystem, {});
    EXPECT_EQ(args[10], ((10 * 0.5) * pi) / 64.0);
}

TEST_F(EffectRandomTest, SinCosIntReadsAnEntryAndItsMirrorByQuarter) {
    // Every entry is distinct and non-zero, so a wrong index or a missing sign shows up.
    for (uint32_t i = 0; i < kSineEntries; ++i) guest_store<float>(kSineTable + 4 * i, 1.0f + 0.5f * i);
    const auto t = [](uint32_t i) { return 1.0f + 0.5f * i; };
    struct Case {
        uint32_t angle;
        float sine, cosine;
    } cases[] = {
        {0, t(0), t(127)},         {1, t(0), t(127)},           {2, t(0), t(127)},          {3, t(0), t(127)},
        {0x800, t(0), t(127)},     {0x200, t(127), -t(0)},      {0x400, -t(0), -t(127)},    {0x600, -t(127), t(0)},
        {20, t(5), t(122)},        {0x200 | 21, t(122), -t(5)}, {0x400 | 20, -t(5), -t(122)}, {0xFFFFF814, t(5), t(122)},
    };
    // A turn is 2048 units, a quarter 512, and an entry covers 4. Angle 0x200 | 21 is in the
    // second quarter at 21 / 4 = entry 5, so the sine is the mirror t(122) and the cosine -t(5).
    // 0xFFFFF814 keeps its low 11 bits, 20, and so reads like angle 20.
    for (const Case& c : cases) {
        EXPECT_EQ(call_guest_f(gva::SinCosInt, {c.angle, kScratch}), c.sine) << std::hex << c.angle;
        EXPECT_EQ(f(kScratch), c.cosine) << std::hex << c.angle;
    }
    // The float forms scale into angle units and truncate: 515.2 units is 512.
    const float a = 515.2f / guest_load<float>(kAngleScale);
    EXPECT_EQ(call_guest_f(gva::SinScaled, {fw(a)}), t(127));
    EXPECT_EQ(call_guest_f(gva::CosScaled, {fw(a)}), -t(0));
    EXPECT_EQ(call_guest_f(gva::SinCosScaled, {fw(a), kScratch}), t(127));
    EXPECT_EQ(f(kScratch), -t(0));
    // -515 wraps to 1533 = 1024 + 509, and 509 / 4 gives entry 127, with entry 0 as its mirror.
    call_guest_v(gva::SinCosScaledPair, {fw(-a), kScratch + 4, kScratch + 8});
    EXPECT_EQ(f(kScratch + 4), -t(127));  // -515 units: entry 127 of the second half
    EXPECT_EQ(f(kScratch + 8), -t(0));
    guest_store<float>(kAngleScale, 2 * guest_load<float>(kAngleScale));  // now 1030 units: entry 1, second half
    EXPECT_EQ(call_guest_f(gva::SinScaled, {fw(a)}), -t(1));
}

TEST_F(EffectRandomTest, FloatToIntTruncTruncatesWhateverTheRoundingControl) {
    struct Case {
        float f;
        uint32_t expected;
    } cases[] = {
        {-2.7f, 0xFFFFFFFEu},      {2.7f, 2},         {-0.5f, 0},        {2147483520.0f, 2147483520u},
        {-2147483648.0f, 0x80000000u}, {2147483648.0f, 0x80000000u}, {-3e9f, 0x80000000u},
        {INFINITY, 0x80000000u},   {std::nanf(""), 0x80000000u},
    };
    // Both modes would round 2.7 to 3, so an answer of 2 needs the routine to truncate by itself.
    // Values outside the signed range and NaN give 0x80000000.
    for (uint16_t control : {kPcDouble, uint16_t(0x0A7F)}) {  // to nearest, and toward +infinity
        cpu.x87_control = control;
        for (const Case& c : cases) {
            for (GuestVa entry : {gva::FloatToIntTrunc, GuestVa{0x087E40}})
                EXPECT_EQ(call_guest(entry, {fw(c.f)}), c.expected) << c.f << " control " << std::hex << control;
            // The caller's rounding mode must survive the call, or later x87 arithmetic would
            // change.
            EXPECT_EQ(cpu.x87_control, control);
        }
    }
}

TEST_F(EffectRandomTest, CrtRandomBelowScalesTheRunTimeRand) {
    fake_rand({16384, 32767});
    EXPECT_EQ(call_guest(gva::CrtRandomBelow, {0}), 0u);
    // Unlike NextRandomMod, a bound of 0 answers without using up a draw.
    EXPECT_EQ(rand_calls, 0u);
    EXPECT_EQ(call_guest(gva::CrtRandomBelow, {10}), 5u);
    // 32767 / 32768 of 2^31 is 32767 * 65536 = 0x7FFF0000; a signed n would give a negative
    // product.
    EXPECT_EQ(call_guest(gva::CrtRandomBelow, {0x80000000u}), 0x7FFF0000u);  // n taken unsigned
    guest_store<float>(kRandScale, 1.0f / 65536.0f);
    // Two answers are spent, so this third one is next: 16384 / 65536 * 10 = 2.5, cut to 2.
    rand_values.push_back(16384);
    EXPECT_EQ(call_guest(gva::CrtRandomBelow, {10}), 2u);
}

// CrtRandomBelow(100) gives k for rand = ceil(k x 32768 / 100).
TEST_F(EffectRandomTest, RandomChancePercentDrawsBelowTheBoundOnly) {
    struct Case {
        uint32_t below;  // what CrtRandomBelow(100) gives
        uint32_t expected;
    } cases[] = {{0, 1}, {29, 1}, {30, 0}, {99, 0}};
    std::vector<uint32_t> rands;
    // Adding 99 rounds the division up. For 29 it gives 9503, and 9503 * 100 / 32768 is just over
    // 29, while 9502 would fall to 28.
    for (const Case& c : cases) rands.push_back((c.below * 32768 + 99) / 100);
    fake_rand(rands);
    for (const Case& c : cases) EXPECT_EQ(call_guest(gva::RandomChancePercent, {fw(30.0f)}), c.expected) << c.below;
    EXPECT_EQ(rand_calls, 4u);
    // At or above the bound the answer is 1 without a draw; the four answers are spent, so a fifth
    // draw would throw.
    for (float p : {100.0f, 250.0f}) EXPECT_EQ(call_guest(gva::RandomChancePercent, {fw(p)}), 1u) << p;
    guest_store<float>(kPercentBound, 50.0f);
    EXPECT_EQ(call_guest(gva::RandomChancePercent, {fw(60.0f)}), 1u);
    EXPECT_EQ(rand_calls, 4u);
}

TEST_F(EffectRandomTest, RandomSpreadAndRandomVec3ScaleTheDraws) {
    // The spread is (draw - 16383) * scale * argument, so draw 16383 is the centre and gives
    // exactly 0.
    store32(kSeed, seed_before(0x3FFF));
    EXPECT_EQ(call_guest_f(gva::RandomSpread, {fw(5.0f)}), 0.0);
    store32(kSeed, seed_before(0x3FFF + 100));
    EXPECT_EQ(call_guest_f(gva::RandomSpread, {fw(2.0f)}), 100 * 2.0 / 16384);
    store32(kSeed, seed_before(0));
    EXPECT_EQ(call_guest_f(gva::RandomSpread, {fw(1.0f)}), -16383.0 / 16384);
    guest_store<float>(kDrawScale, 1.0f / 1024.0f);
    store32(kSeed, seed_before(0x3FFF + 100));
    EXPECT_EQ(call_guest_f(gva::RandomSpread, {fw(2.0f)}), 100 * 2.0 / 1024);

    guest_store<float>(kDrawScale, 1.0f / 16384.0f);
    store32(kSeed, 0);
    call_guest_v(gva::RandomVec3, {kScratch});
    // The third component is compared with itself, so this line checks the first two, and the
    // range checks below cover the third.
    EXPECT_EQ(get_vec(kScratch), (Vec3{12345.0f / 16384 - 1, 5758.0f / 16384 - 1, f(kScratch + 8)}));
    EXPECT_GE(f(kScratch + 8), -1.0f);
    EXPECT_LT(f(kScratch + 8), 1.0f);
}

// b = a x b worked out component by component, each stored before the next is computed.
Vec3 cross_into_b(const Vec3& a, Vec3 b) {
    b[0] = static_cast<float>(double(a[1]) * b[2] - double(a[2]) * b[1]);
    // b[0] is already the new value here. With the vectors of the next test it is 7.75, so b[1]
    // becomes 0.25 * 7.75 + 6 = 7.9375 instead of the true 6.75.
    b[1] = static_cast<float>(double(a[2]) * b[0] - double(a[0]) * b[2]);
    b[2] = static_cast<float>(double(a[0]) * b[1] - double(a[1]) * b[0]);
    return b;
}

TEST_F(EffectRandomTest, CrossProductsWorkThroughAnAliasedOperandAsTheyGo) {
    const Vec3 a{1.5f, -2.0f, 0.25f}, b{3.0f, 1.0f, -4.0f};
    put_vec(kScratch, a);
    put_vec(kScratch + 16, b);
    call_guest_v(gva::EffVec3Cross, {kScratch + 32, kScratch, kScratch + 16});
    EXPECT_EQ(get_vec(kScratch + 32), (Vec3{7.75f, 6.75f, 7.5f}));  // the true product
    call_guest_v(gva::EffVec3Cross, {kScratch + 16, kScratch, kScratch + 16});
    const Vec3 expected = cross_into_b(a, b);
    EXPECT_EQ(get_vec(kScratch + 16), expected);
    // Makes sure that these operands tell the aliased result from the true product.
    EXPECT_NE(expected, (Vec3{7.75f, 6.75f, 7.5f}));

    // The normalised forms drop the length the engine leaves and scale afterwards.
    put_vec(kScratch + 16, b);
    // b had to be stored again first, because the aliased call overwrote it.
    call_guest_v(gva::EffVec3CrossNormalizeScale, {kScratch + 32, kScratch, kScratch + 16, fw(2.0f)});
    const double n = std::sqrt(7.75 * 7.75 + 6.75 * 6.75 + 7.5 * 7.5);
    EXPECT_NEAR(f(kScratch + 32), 2 * 7.75 / n, 1e-6);
    EXPECT_NEAR(f(kScratch + 36), 2 * 6.75 / n, 1e-6);
    // A vector crossed with itself has length 0, and the result must be zeros, not the NaN of 0 /
    // 0.
    call_guest_v(gva::EffVec3CrossNormalize, {kScratch + 32, kScratch, kScratch});
    EXPECT_EQ(get_vec(kScratch + 32), (Vec3{0, 0, 0}));
}

TEST_F(EffectRandomTest, RandomCrossVec3KeepsTheLengthOfItsAliasedProduct) {
    const Vec3 v0{3.0f, 0.0f, 4.0f};
    put_vec(kScratch, v0);
    store32(kSeed, 0);
    call_guest_v(gva::RandomCrossVec3, {kScratch});
    // Back to the same seed, so the host loop repeats the three draws that the routine used.
    store32(kSeed, 0);
    Vec3 r{};
    for (int c = 0; c < 3; ++c) r[c] = static_cast<float>(call_guest(gva::NextRandom, {}) / 16384.0 - 1);
    const Vec3 v = cross_into_b(r, v0);
    const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    const Vec3 got = get_vec(kScratch);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], v[c] / len * 5.0, 1e-5) << c;
    // A true cross product would be perpendicular to v0 and give 0. The y term is left out because
    // v0[1] is 0.
    EXPECT_GT(std::fabs(got[0] * v0[0] + got[2] * v0[2]), 1e-3);  // not perpendicular to the old v
}

TEST_F(EffectRandomTest, RandomDirectionVectorTurnsByTheAngleKeepingTheLength) {
    const Vec3 v0{0.0f, 2.0f, 0.0f};
    put_vec(kScratch, v0);
    call_guest_v(gva::RandomDirectionVector, {kScratch, fw(0.0f)});
    // Angle 0 reads its cosine from entry 127, just short of 1, so the vector comes back slightly
    // shorter than 2.
    EXPECT_EQ(get_vec(kScratch), (Vec3{0.0f, static_cast<float>(2.0 * table(127)), 0.0f}));
    // A quarter turn (512 units) lies across v at its length times the cosine of 4 units.
    put_vec(kScratch, v0);
    // 513 leaves a margin: a product slightly under 512 would truncate to 511, in the quarter
    // before, while 512 to 515 share an entry. The direction across v is random, so the test
    // checks the length in the x-z plane.
    call_guest_v(gva::RandomDirectionVector, {kScratch, fw(513.0f / guest_load<float>(kAngleScale))});
    const Vec3 got = get_vec(kScratch);
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_NEAR(std::hypot(got[0], got[2]), 2.0 * table(127), 1e-6);
}

TEST_F(EffectRandomTest, IsVec3YBelowZeroComparesWithTheImageZero) {
    struct Case {
        float y;
        uint32_t expected;
    } cases[] = {{-0.5f, 1}, {0.0f, 0}, {0.5f, 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        put_vec(kScratch, {7.0f, c.y, -7.0f});
        EXPECT_EQ(call_guest(gva::IsVec3YBelowZero, {kScratch}), c.expected) << c.y;
    }
    // With the compared constant raised to 1, a y of 0.5 counts as below it.
    guest_store<float>(0x2311D8, 1.0f);
    put_vec(kScratch, {0, 0.5f, 0});
    EXPECT_EQ(call_guest(gva::IsVec3YBelowZero, {kScratch}), 1u);
}

TEST_F(EffectRandomTest, TransformScaleVec3ScalesTheUnitVector) {
    put_vec(kScratch, {0.0f, 3.0f, 4.0f});
    call_guest_v(gva::TransformScaleVec3, {kScratch + 16, kScratch, fw(10.0f)});
    // The length is 5, so the factor is 10 / 5 = 2.
    EXPECT_EQ(get_vec(kScratch + 16), (Vec3{0.0f, 6.0f, 8.0f}));
    put_vec(kScratch, {0, 0, 0});
    // Source and destination are the same here, and a zero vector must stay zero instead of being
    // divided by its length.
    call_guest_v(gva::TransformScaleVec3, {kScratch, kScratch, fw(10.0f)});
    EXPECT_EQ(get_vec(kScratch), (Vec3{0, 0, 0}));
}

TEST_F(EffectRandomTest, ResetCrtRandomSeedsTheRunTimeWithOne) {
    uint32_t seeded = 0;
    ScopedFake srand(gva::CrtSrand, [&] {
        seeded = load32(cpu.esp + 4);
        ret();
    });
    call_guest_v(gva::ResetCrtRandom, {});
    EXPECT_EQ(srand.calls(), 1u);
    EXPECT_EQ(seeded, 1u);
}
}  // namespace
