// The animation code's quaternion helpers: the linear and spherical paths of AnimQuatSlerp with
// the shorter-arc flip, aliasing, against a slerp in doubles; QuatNormalize; the step decoder.
#include <cmath>
#include <random>

#include "host/core/dispatch.h"
#include "tests/title/animation/anim_fixture.h"
#include "title/math/sqrt_fast.h"

using namespace anim;

GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(SinFast, 0x068240)

namespace {
// Each quaternion is four floats, 16 bytes, so slots 32 bytes apart never overlap unless a test
// passes the same address twice.
constexpr GuestVa kA = 0x00400000, kB = 0x00400020, kOut = 0x00400040;
constexpr float kNearParallelValue = 0.9995f;

void put_quat(GuestVa q, const float (&v)[4]) {
    for (int i = 0; i < 4; ++i) storef32(q + 4 * i, v[i]);
}

// Fixture that watches which path a slerp takes: fakes over the arc cosine and sine count each
// call, then pass it on to the routine found before them, so results stay real while the counts
// tell linear from spherical.
class AnimQuatTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        storef32(kNearParallel, kNearParallelValue);
        // Looked up before the fakes go in; a later lookup would find the fakes themselves, and
        // passing on would then never reach the routines.
        const GuestFn acos = dispatch_lookup(gva::ACosFast), sin = dispatch_lookup(gva::SinFast);
        counters.push_back(std::make_unique<ScopedFake>(gva::ACosFast, [this, acos] { ++acos_calls, pass_on(acos); }));
        counters.push_back(std::make_unique<ScopedFake>(gva::SinFast, [this, sin] { ++sin_calls, pass_on(sin); }));
    }
    void slerp(GuestVa a, GuestVa b, float t, GuestVa out) {
        call_guest_v(gva::AnimQuatSlerp, {a, b, f32_bits(t), out});
    }
    unsigned acos_calls = 0, sin_calls = 0;
    // The sine's fake goes in last, and a test relies on that order to remove it alone with
    // pop_back.
    std::vector<std::unique_ptr<ScopedFake>> counters;
};
}  // namespace

TEST_F(AnimQuatTest, NearlyParallelQuaternionsBlendLinearly) {
    const float a[4] = {0.0f, 0.0f, 0.6f, 0.8f}, b[4] = {0.01f, 0.0f, 0.6f, 0.8f};  // dot 1.0
    put_quat(kA, a);
    put_quat(kB, b);
    slerp(kA, kB, 0.25f, kOut);
    // The comparison is exact, so the roundings must match: 1 - t is rounded to single, the
    // products and sum stay in double, and one rounding ends it. For i = 0 that is 0.75 * 0 + 0.25
    // * 0.01, about 0.0025.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loadf32(kOut + 4 * i), float(double(float(1.0f - 0.25f)) * a[i] + double(0.25f) * b[i])) << i;
    EXPECT_EQ(acos_calls, 0u);
    EXPECT_EQ(sin_calls, 0u);
}

// b and -b on opposite sides of zero give the same result; t = 0 gives k0 a; out may alias
// either input.
TEST_F(AnimQuatTest, TheShorterArcAndAliasing) {
    // The dot product is 0.8 * 0.64 = 0.512, well below 0.9995, so this pair takes the spherical
    // path; with nb it is -0.512 and the flip applies.
    const float a[4] = {0.0f, 0.6f, 0.0f, 0.8f}, b[4] = {0.48f, 0.0f, 0.6f, 0.64f};
    const float nb[4] = {-0.48f, -0.0f, -0.6f, -0.64f};
    put_quat(kA, a);
    put_quat(kB, b);
    slerp(kA, kB, 0.3f, kOut);
    EXPECT_EQ(acos_calls, 1u);
    // One sine for the whole angle and one for each of the two weights.
    EXPECT_EQ(sin_calls, 3u);
    uint32_t want[4];
    // Kept as raw words so that the later comparisons are bit for bit and would also tell -0 from
    // 0.
    for (int i = 0; i < 4; ++i) want[i] = load32(kOut + 4 * i);
    put_quat(kB, nb);
    slerp(kA, kB, 0.3f, kOut);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(load32(kOut + 4 * i), want[i]) << i;
    // kB still holds nb here, so this aliased call goes through the flip as well.
    slerp(kA, kB, 0.3f, kB);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(load32(kB + 4 * i), want[i]) << "out is b, " << i;
    // The call before wrote its result over b, so b is put back first.
    put_quat(kB, b);
    slerp(kA, kB, 0.3f, kA);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(load32(kA + 4 * i), want[i]) << "out is a, " << i;

    put_quat(kA, a);
    put_quat(kB, b);
    slerp(kA, kB, 0.0f, kOut);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(loadf32(kOut + 4 * i), a[i], 2e-4) << i;
        // a is zero at 0 and 2, where b holds 0.48 and 0.6, so even a small share of b would show
        // there.
        EXPECT_EQ(loadf32(kOut + 4 * i) == 0.0f, a[i] == 0.0f) << "k0 a only: nothing of b";
    }
}

TEST_F(AnimQuatTest, TheSphericalPathMatchesASlerpInDoubles) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1), t01(0, 1);
    for (int n = 0; n < 200; ++n) {
        float a[4], b[4];
        double la = 0, lb = 0;
        for (int i = 0; i < 4; ++i) {
            a[i] = u(rng);
            b[i] = u(rng);
            la += double(a[i]) * a[i];
            lb += double(b[i]) * b[i];
        }
        // The reference formula below holds for unit quaternions only, so both are scaled by
        // lengths summed in double.
        for (int i = 0; i < 4; ++i) a[i] = float(a[i] / std::sqrt(la)), b[i] = float(b[i] / std::sqrt(lb));
        const float t = t01(rng);
        put_quat(kA, a);
        put_quat(kB, b);
        slerp(kA, kB, t, kOut);
        double c = 0;
        for (int i = 0; i < 4; ++i) c += double(a[i]) * b[i];
        // A negative dot product means the longer arc; negating b keeps the reference angle within
        // 90 degrees.
        const double sign = c < 0 ? -1 : 1;
        c *= sign;
        // These pairs blend linearly, so the sine weights do not describe them, and sin(om) would
        // come close to zero as a divisor.
        if (c >= kNearParallelValue) continue;
        const double om = std::acos(c), k0 = std::sin((1 - t) * om) / std::sin(om), k1 = std::sin(t * om) / std::sin(om);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(loadf32(kOut + 4 * i), k0 * a[i] + k1 * sign * b[i], 2e-3) << n << " " << i;
    }
}

// With the real sine in the table its steps run in place of the three calls: the same bits as
// through the table, under either precision control, and the table's fake sees each call.
TEST_F(AnimQuatTest, TheSineRunsInPlaceWithTheBitsOfItsCalls) {
    counters.pop_back();  // SinFast is the real routine again
    const GuestFn sin = dispatch_lookup(gva::SinFast);
    const uint16_t control = cpu.x87_control;
    const float a[4] = {0.0f, 0.6f, 0.0f, 0.8f}, b[4] = {0.48f, 0.0f, 0.6f, 0.64f};
    auto blends = [&] {
        std::vector<uint32_t> words;
        // The x87 precision field is 00 in the first word, single, and 10 in the second, double.
        for (uint16_t precision : {uint16_t(0x007F), uint16_t(0x027F)})
            for (float t : {0.0f, 0.3f, 0.77f}) {
                put_quat(kA, a);
                put_quat(kB, b);
                cpu.x87_control = precision;
                slerp(kA, kB, t, kOut);
                for (int i = 0; i < 4; ++i) words.push_back(load32(kOut + 4 * i));
            }
        // Put back so that the checks and the second round start from the control word the test
        // found.
        cpu.x87_control = control;
        return words;
    };
    const std::vector<uint32_t> in_place = blends();
    EXPECT_EQ(sin_calls, 0u);
    std::vector<uint32_t> through_the_table;
    {
        ScopedFake fake(gva::SinFast, [&] { ++sin_calls, pass_on(sin); });
        through_the_table = blends();
    }
    EXPECT_EQ(through_the_table, in_place);
    // Two precisions times three values of t make 6 slerps of 3 sines each, 18 calls.
    EXPECT_EQ(sin_calls, 3u * 6);
}

TEST_F(AnimQuatTest, NormalizeScalesByTheInverseSquareRoot) {
    // A zero quaternion has no inverse length; it must come back as zeros, not as NaN.
    put_quat(kA, {0, 0, 0, 0});
    call_guest_v(gva::QuatNormalize, {kA});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(load32(kA + 4 * i), 0u);
    const float q[4] = {0.3f, -1.2f, 2.0f, 0.5f};
    put_quat(kA, q);
    call_guest_v(gva::QuatNormalize, {kA});
    const double len = std::sqrt(0.09 + 1.44 + 4.0 + 0.25);
    // The tolerance is relative, 0.2 percent of each component: the length is about 2.404, so 2.0
    // becomes about 0.832.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(loadf32(kA + 4 * i), q[i] / len, std::abs(q[i] / len) * 2e-3) << i;
}

TEST_F(AnimQuatTest, AStepByteDecodesAsByteTimesScalePlusOffset) {
    // Only the low byte of the argument counts: 0x1FF reads as 255, giving 64.25, and 0xFFFFFF03
    // below as 3, giving 3 * 2 - 1 = 5.
    EXPECT_EQ(call_guest_f(gva::AnimDequantByte, {0x1FF, f32_bits(0.5f), f32_bits(0.25f)}), 255 * 0.25 + 0.5);
    EXPECT_EQ(call_guest_f(gva::AnimDequantByte, {0xFFFFFF03, f32_bits(-1.0f), f32_bits(2.0f)}), 5.0);
}
