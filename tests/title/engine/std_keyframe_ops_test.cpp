/*
 * Checks the keyframe operations on rotation and translation keys held in guest memory:
 * interpolate by time, blend by weight, add, and subtract a reference. The tests write keys with
 * put(), call the guest routine and read the output key back. Results are compared bit for bit
 * where the arithmetic is exact or can be repeated in the same order, and within a small tolerance
 * on the spherical path. Interpolation and blending may rewrite the second key's rotation in
 * place, so a test that uses it again stores it again first. The sine and arc cosine helpers
 * behind the spherical path are tested directly on the host.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "tests/title/engine/skeleton_fixture.h"
#include "title/engine/keyframe/keyframe_names.h"
#include "title/engine/keyframe/std_keyframe_math.h"

using namespace skeleton_test;

namespace {
// The keys are 0x40 bytes apart and each takes nine words, 36 bytes, so they do not overlap.
constexpr GuestVa kOutKey = engine_test::kScratch + 0x3000, kA = kOutKey + 0x40, kB = kOutKey + 0x80;

struct Frame {
    float time;
    Quat q;
    Vec p;
};
// Word 0 is a link the operations must leave alone, word 1 the time, words 2 to 5 the rotation as
// x, y, z, w and words 6 to 8 the translation. The default link is a marker that is easy to
// recognise afterwards.
void put(GuestVa k, const Frame& f, uint32_t prev = 0xFEEDF00D) {
    store32(k, prev);
    const float words[] = {f.time, f.q.x, f.q.y, f.q.z, f.q.w, f.p.x, f.p.y, f.p.z};
    for (unsigned w = 0; w < 8; ++w) guest_store<float>(k + 4 + 4 * w, words[w]);
}
float at(GuestVa k, unsigned word) { return guest_load<float>(k + 4 * word); }
Quat rot(GuestVa k) { return {at(k, 2), at(k, 3), at(k, 4), at(k, 5)}; }
Vec pos(GuestVa k) { return {at(k, 6), at(k, 7), at(k, 8)}; }
uint32_t bits(float f) { return f32_bits(f); }
// Compares the words, so 0.0 and -0.0 count as different and a NaN equals itself.
bool same(Quat a, Quat b) { return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z) && bits(a.w) == bits(b.w); }
bool same(Vec a, Vec b) { return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z); }

// The guest takes the float as a 32-bit stack word, hence the bits rather than a converted value.
void interpolate(float t) { call_guest_v(gva::EngStdKeyFrameInterpolate, {kOutKey, kA, kB, f32_bits(t)}); }
void blend(GuestVa out, GuestVa a, GuestVa b, float alpha) { call_guest_v(gva::EngStdKeyFrameBlend, {out, a, b, f32_bits(alpha)}); }

// kQ has unit length exactly, 4 * 0.25 = 1, and kNegQ is the same rotation with the opposite sign,
// so their dot product is -1.
const Quat kQ{0.5f, -0.5f, 0.5f, 0.5f};
const Quat kNegQ{-0.5f, 0.5f, -0.5f, -0.5f};
}  // namespace

using StdKeyFrameOpsTest = SkeletonTest;

// The weight is (2 - 2) / (3 - 2) = 0, so the output is the first key's frame to the bit. The
// output receives the requested time but keeps its own link word.
TEST_F(StdKeyFrameOpsTest, InterpolationAtTheFromTimeGivesTheFromFrame) {
    put(kA, {2.0f, kQ, {1.5f, -3.25f, 1e-3f}});
    put(kB, {3.0f, {0.5f, -0.5f, 0.5f, 0.50001f}, {7, 8, 9}});
    put(kOutKey, {}, 0x0BADCAFE);
    interpolate(2.0f);
    EXPECT_TRUE(same(pos(kOutKey), pos(kA)));
    EXPECT_TRUE(same(rot(kOutKey), kQ));  // nearly parallel: the linear path
    EXPECT_EQ(at(kOutKey, 1), 2.0f);
    EXPECT_EQ(load32(kOutKey), 0x0BADCAFEu);
    EXPECT_EQ(load32(kA), 0xFEEDF00Du);
}

TEST_F(StdKeyFrameOpsTest, EqualRotationsMixLinearly) {
    put(kA, {0.0f, kQ, {0, 0, 0}});
    put(kB, {1.0f, kQ, {1, 2, 4}});
    for (float t : {0.3f, 0.7f, 1.75f, -0.5f}) {
        interpolate(t);
        // The weights are applied in the same order as in the guest, which makes a bit comparison
        // possible. At t = 1.75 they are -0.75 and 1.75, and 0.5 * -0.75 + 0.5 * 1.75 is again
        // 0.5.
        const float w1 = 1.0f - t;
        EXPECT_TRUE(same(rot(kOutKey), Quat{w1 * kQ.x + t * kQ.x, w1 * kQ.y + t * kQ.y, w1 * kQ.z + t * kQ.z,
                                            w1 * kQ.w + t * kQ.w}))
            << t;
        // Outside [a.time, b.time] the translation goes on linearly.
        EXPECT_TRUE(same(pos(kOutKey), Vec{0 + (1 - 0.0f) * t, 0 + 2.0f * t, 0 + 4.0f * t})) << t;
    }
}

// A negative dot product makes the operation negate the second key's rotation in guest memory, not
// just in a local copy, and then mix two equal rotations.
TEST_F(StdKeyFrameOpsTest, OppositeRotationIsRewrittenToTheShorterArc) {
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        put(kA, {0.0f, kQ, {0, 0, 0}});
        put(kB, {1.0f, kNegQ, {0, 0, 0}});
        interpolate(t);
        EXPECT_TRUE(same(rot(kB), kQ)) << t;
        EXPECT_TRUE(same(rot(kOutKey), kQ)) << t;
        // The interpolation has already turned kB into kQ; without this store the blend would have
        // nothing to negate.
        put(kB, {1.0f, kNegQ, {0, 0, 0}});
        blend(kOutKey, kA, kB, t);
        EXPECT_TRUE(same(rot(kB), kQ)) << t;
        EXPECT_TRUE(same(rot(kOutKey), kQ)) << t;
    }
}

// dot 0 and -0.0: no negation, θ = π/2, so both weights at u = 0.5 are sin(π/4).
TEST_F(StdKeyFrameOpsTest, PerpendicularRotationsTakeTheSphericalPath) {
    const float nz = -0.0f;
    struct Case {
        Quat a, b;
    };
    // In the second case the dot product is -0.0, which is not less than zero. A test of the sign
    // bit would negate b and turn its -0.0 into 0.0, and the bit comparison of kB would catch
    // that.
    for (const Case& c : {Case{{1, 0, 0, 0}, {0, 1, 0, 0}}, Case{{1, 1, 1, 1}, {nz, nz, nz, nz}}}) {
        put(kA, {0.0f, c.a, {0, 0, 0}});
        put(kB, {1.0f, c.b, {0, 0, 0}});
        interpolate(0.5f);
        EXPECT_TRUE(same(rot(kB), c.b));
        EXPECT_NEAR(rot(kOutKey).x, 0.70710678 * c.a.x + 0.70710678 * c.b.x, 2e-6);
        EXPECT_NEAR(rot(kOutKey).y, 0.70710678 * c.a.y + 0.70710678 * c.b.y, 2e-6);
    }
}

// The threshold and coefficients are read from the table in force at each call.
TEST_F(StdKeyFrameOpsTest, ConstantsComeFromTheTable) {
    eng_keyframe::StdMathConstants altered = eng_keyframe::std_math_defaults();
    // The dot product here is 0, which is above -2, so the linear path gives 0.5 and 0.5 where the
    // spherical one would give about 0.707.
    altered.k = -2.0f;  // every pair of rotations mixes linearly
    put(kA, {0.0f, {1, 0, 0, 0}, {0, 0, 0}});
    put(kB, {1.0f, {0, 1, 0, 0}, {0, 0, 0}});
    eng_keyframe::std_math_constants() = &altered;
    interpolate(0.5f);
    // The table pointer is global and altered is a local, so the defaults must be back in force
    // before the test returns.
    eng_keyframe::std_math_constants() = &eng_keyframe::std_math_defaults();
    EXPECT_TRUE(same(rot(kOutKey), Quat{0.5f, 0.5f, 0, 0}));

    altered = eng_keyframe::std_math_defaults();
    // Without its cubic term the series at 1 is about 1 + 1/120, just above 1, where the true sine
    // is 0.84.
    altered.c[0] = 0.0f;  // S(x) loses its cubic term
    eng_keyframe::std_math_constants() = &altered;
    const float s = eng_keyframe::std_sine(1.0f);
    // The altered table is still installed, so this store takes effect at once. The arc cosine
    // subtracts from this constant, and lowering it from π/2 to 1 shifts the result by the same
    // 0.5708.
    altered.half_pi_hi = 1.0f;
    const float a = eng_keyframe::std_arc_cos(0.25f);
    eng_keyframe::std_math_constants() = &eng_keyframe::std_math_defaults();
    EXPECT_GT(s, 1.0f);
    EXPECT_NEAR(a, std::acos(0.25) - (M_PI / 2 - 1.0), 1e-6);
}

TEST_F(StdKeyFrameOpsTest, ArcCosine) {
    using eng_keyframe::std_arc_cos;
    // Inputs at or beyond 1 are clamped to exactly +0, and those at or below -1 to the float
    // nearest π, so a dot product slightly over 1 gives no NaN.
    for (float x : {1.0f, 1.5f, 1e30f, std::numeric_limits<float>::infinity()}) EXPECT_EQ(bits(std_arc_cos(x)), 0u) << x;
    for (float x : {-1.0f, -1.5f, -1e30f}) EXPECT_EQ(bits(std_arc_cos(x)), 0x40490FDBu) << x;
    // Zero, the smallest subnormal and 2^-57, some with either sign, are too small to move the
    // result from the float nearest π/2.
    for (uint32_t pattern : {0u, 1u, 0x23000000u, 0x80000000u, 0xA3000000u}) {
        float x;
        std::memcpy(&x, &pattern, 4);
        EXPECT_EQ(bits(std_arc_cos(x)), 0x3FC90FDBu) << std::hex << pattern;
    }
    for (int i = -1000; i <= 1000; ++i) {
        const float x = i / 1000.0f;
        const double want = std::acos(double(x));
        // Allows four float steps at the expected value plus 1e-7; near x = 1 the result
        // approaches 0, where the steps alone would be too small a margin.
        EXPECT_LE(std::fabs(std_arc_cos(x) - want), 4 * std::nextafter(float(want), 10.0f) - 4 * float(want) + 1e-7)
            << x;
    }
    for (int i = 0; i <= 200; ++i) {
        const float x = float(i * M_PI / 400);
        EXPECT_NEAR(eng_keyframe::std_sine(x), std::sin(double(x)), 3e-7) << x;
    }
}

TEST_F(StdKeyFrameOpsTest, BlendWeights) {
    put(kA, {5.0f, kQ, {1.25f, -2.5f, 3.0f}}, 0x11);
    // The dot product with kQ is 0.25 - 0.25 + 0.25 - 0.25 = 0, so these blends take the spherical
    // path and rotations at weight 0 are only close to kQ, while the translation is exact.
    put(kB, {6.0f, {0.5f, 0.5f, 0.5f, -0.5f}, {4, 5, 6}}, 0x22);
    blend(kOutKey, kA, kB, 0.0f);
    EXPECT_TRUE(same(pos(kOutKey), pos(kA)));
    EXPECT_NEAR(rot(kOutKey).x, kQ.x, 1e-6);
    EXPECT_NEAR(rot(kOutKey).w, kQ.w, 1e-6);
    blend(kOutKey, kA, kB, 2.0f);  // extrapolates
    EXPECT_TRUE(same(pos(kOutKey), Vec{1.25f + (4 - 1.25f) * 2, -2.5f + (5 + 2.5f) * 2, 3.0f + 3.0f * 2}));
    // The blend may write over a.
    put(kOutKey, {5.0f, kQ, {1.25f, -2.5f, 3.0f}});
    // The same blend into separate memory gives the reference; the in-place call must match it to
    // the bit, so a is read before it is overwritten.
    blend(kOutKey + 0x100, kA, kB, 0.3f);
    blend(kOutKey, kOutKey, kB, 0.3f);
    EXPECT_TRUE(same(rot(kOutKey), rot(kOutKey + 0x100)));
    EXPECT_TRUE(same(pos(kOutKey), pos(kOutKey + 0x100)));
    EXPECT_EQ(load32(kA), 0x11u);
    EXPECT_EQ(at(kA, 1), 5.0f);
    EXPECT_EQ(at(kB, 1), 6.0f);
}

TEST_F(StdKeyFrameOpsTest, AddComposesRotationsAndSumsTranslations) {
    const Quat identity{0, 0, 0, 1}, q2{0.1f, 0.7f, -0.1f, 0.7f};
    put(kA, {1.0f, identity, {0, 0, 0}}, 0x33);
    put(kB, {2.0f, kQ, {1, -2, 3}}, 0x44);
    call_guest_v(gva::EngStdKeyFrameAdd, {kOutKey, kA, kB});
    EXPECT_TRUE(same(rot(kOutKey), kQ));
    EXPECT_TRUE(same(pos(kOutKey), pos(kB)));
    call_guest_v(gva::EngStdKeyFrameAdd, {kOutKey, kB, kA});
    EXPECT_TRUE(same(rot(kOutKey), kQ));

    put(kA, {1.0f, q2, {0.5f, 0.25f, 0}}, 0x33);
    call_guest_v(gva::EngStdKeyFrameAdd, {kOutKey, kA, kB});
    const Quat ab = rot(kOutKey);
    const Vec p = pos(kOutKey);
    call_guest_v(gva::EngStdKeyFrameAdd, {kOutKey, kB, kA});
    // Rotation order matters but translation order does not: translations are plainly summed and
    // not turned by the other key's rotation.
    EXPECT_FALSE(same(rot(kOutKey), ab));
    EXPECT_TRUE(same(pos(kOutKey), p));
    // a ⊗ b (Hamilton), b applied first.
    EXPECT_NEAR(ab.w, q2.w * kQ.w - (q2.x * kQ.x + q2.y * kQ.y + q2.z * kQ.z), 1e-6);
    // With these values x is 0.35 + 0.05 + 0.3 = 0.7; in the swapped order the cross term changes
    // sign and gives 0.1.
    EXPECT_NEAR(ab.x, q2.w * kQ.x + kQ.w * q2.x + (q2.y * kQ.z - q2.z * kQ.y), 1e-6);
    EXPECT_EQ(load32(kA), 0x33u);
    EXPECT_EQ(at(kA, 1), 1.0f);
}

TEST_F(StdKeyFrameOpsTest, SubtractMakesAFrameRelative) {
    put(kA, {3.0f, kQ, {1.5f, 2.5f, -7.0f}}, 0x55);
    // Key and reference are the same memory, so the reference must be read completely before the
    // key is written. The result is the identity rotation and a zero translation.
    call_guest_v(gva::EngStdKeyFrameSub, {kA, kA});
    EXPECT_NEAR(rot(kA).x, 0, 1e-7);
    EXPECT_NEAR(rot(kA).y, 0, 1e-7);
    EXPECT_NEAR(rot(kA).z, 0, 1e-7);
    EXPECT_NEAR(rot(kA).w, 1, 1e-7);
    EXPECT_TRUE(same(pos(kA), Vec{0, 0, 0}));
    EXPECT_EQ(load32(kA), 0x55u);
    EXPECT_EQ(at(kA, 1), 3.0f);

    // Subtract, then add with the same reference: the frame comes back.
    std::mt19937 gen(5);
    std::normal_distribution<float> n;
    for (int i = 0; i < 200; ++i) {
        // Four normally distributed values scaled to unit length give rotations with no preferred
        // direction.
        auto unit = [&] {
            Quat q{n(gen), n(gen), n(gen), n(gen)};
            const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            return Quat{q.x / len, q.y / len, q.z / len, q.w / len};
        };
        const Quat key = unit(), ref = unit();
        put(kA, {0.0f, key, {1, 2, 3}});
        put(kB, {0.0f, ref, {0.5f, -1, 2}});
        call_guest_v(gva::EngStdKeyFrameSub, {kA, kB});
        // Subtracting multiplies by the reference's inverse on the left, so the reference has to
        // be the first operand here: ref ⊗ (ref⁻¹ ⊗ key) = key. The swapped order would not bring
        // the key back.
        call_guest_v(gva::EngStdKeyFrameAdd, {kOutKey, kB, kA});
        const Quat back = rot(kOutKey);
        EXPECT_NEAR(back.x, key.x, 1e-6);
        EXPECT_NEAR(back.y, key.y, 1e-6);
        EXPECT_NEAR(back.z, key.z, 1e-6);
        EXPECT_NEAR(back.w, key.w, 1e-6);
        // These small translations are exact in a float, for example 1 - 0.5 + 0.5, so they return
        // to the bit while the rotation only comes close.
        EXPECT_TRUE(same(pos(kOutKey), Vec{1, 2, 3}));
    }
}

// Mend: a reference rotation of zero length has no inverse; only the translation is subtracted.
TEST_F(StdKeyFrameOpsTest, SubtractFromAZeroRotationKeepsTheKeysRotation) {
    put(kA, {0.0f, kQ, {1, 2, 3}});
    put(kB, {0.0f, {0, 0, 0, 0}, {1, 1, 1}});
    call_guest_v(gva::EngStdKeyFrameSub, {kA, kB});
    EXPECT_TRUE(same(rot(kA), kQ));
    EXPECT_TRUE(same(pos(kA), Vec{0, 1, 2}));
}
