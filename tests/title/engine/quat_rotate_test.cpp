// Quaternions from and to an axis with an angle, rotation with a combine mode, rotating vectors
// and the length.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/engine/quat_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/vector/eng_float.h"

using namespace quat_test;
using engine_test::EngError;
using engine_test::kNoError;

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Dividing four independent normal draws by their length gives a direction with no preferred axis.
// The division is done in double and rounded to float at the end, so the length is 1 only up to
// float rounding. The generator comes by reference, so successive calls continue one seeded
// sequence.
std::vector<float> random_unit_quat(std::mt19937& rng) {
    std::normal_distribution<double> n;
    double v[4] = {n(rng), n(rng), n(rng), n(rng)};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    return {float(v[0] / len), float(v[1] / len), float(v[2] / len), float(v[3] / len)};
}

// a (x) b as four independent passes.
std::vector<float> reference_product(const X87& x, const std::vector<float>& a, const std::vector<float>& b) {
    // Components are ordered x, y, z, w, with the scalar at index 3. Each pass is stored as float
    // before the next one reads it, so merging passes or changing their order could alter the last
    // bits, which the tests compare exactly. For a = (0, 0, 1, 0) and b = (1, 0, 0, 0) the result
    // is (0, 1, 0, 0).
    std::vector<float> o(4);
    o[3] = st(x.sub(x.mul(a[3], b[3]), x.dot3(a.data(), b.data())));
    for (int i = 0; i < 3; ++i) {
        // The cyclic indices yield the cross product of the vector parts: i = 1 gives j = 2 and k
        // = 0, hence a[2] * b[0] - a[0] * b[2].
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        o[i] = st(x.sub(x.mul(a[j], b[k]), x.mul(a[k], b[j])));
    }
    for (int i = 0; i < 3; ++i) o[i] = st(x.add(x.mul(a[3], b[i]), o[i]));
    for (int i = 0; i < 3; ++i) o[i] = st(x.add(x.mul(b[3], a[i]), o[i]));
    return o;
}

// The vector rotation written out independently, on a float memory image (q may lie in the output).
void reference_rotate_vectors(const X87& x, float* mem, int oi, int ii, int count, int qi) {
    // A pointer and not a copy: when q lies in the output, later reads through it see what the
    // loop has written.
    const float* q = mem + qi;
    // The result is d * v + 2(u.v) * u + 2w * (u x v), with u the vector part and d = w * w - u.u.
    // For q = (0, 0, 1, 0) and v = (1, 2, 3), d is -1 and s is 6, which gives (-1, -2, 3), a half
    // turn about z.
    const float d = st(x.sub(x.mul(q[3], q[3]), x.dot3(q, q)));
    float twice[3], twice_w[3];
    // These doubled values, like d, are fixed before the first vector is written and don't follow
    // later changes to q.
    for (int c = 0; c < 3; ++c) twice[c] = st(x.add(q[c], q[c]));
    for (int c = 0; c < 3; ++c) twice_w[c] = st(x.mul(twice[c], q[3]));
    for (int n = 0; n < count; ++n) {
        const float* v = mem + ii + 3 * n;
        float* o = mem + oi + 3 * n;
        const float s = st(x.dot3(twice, v));
        for (int c = 0; c < 3; ++c) {
            const int j = (c + 1) % 3, k = (c + 2) % 3;
            o[c] = st(x.sub(x.mul(twice_w[j], v[k]), x.mul(twice_w[k], v[j])));
        }
        // q[c] is read afresh here. With q at the start of the output, the first vector's
        // cross-product pass has already replaced q[0..2], and later vectors see the first
        // finished result. Caching q would break the match with the guest in that layout.
        for (int c = 0; c < 3; ++c) o[c] = st(x.add(x.mul(s, q[c]), o[c]));
        for (int c = 0; c < 3; ++c) o[c] = st(x.add(x.mul(d, v[c]), o[c]));
    }
}
}  // namespace

TEST_F(QuatTest, FromAxisAngleTakesSineThenCosineAndWritesWBeforeTheAxis) {
    std::vector<double> sin_args, cos_args;
    GuestFn real_sin = nullptr, real_cos = nullptr;
    // The fakes record the double argument, which sits just above the return address at esp, and
    // then forward to the real routine. They capture real_sin and real_cos by reference, so both
    // must be filled from previous() before the first guest call.
    ScopedFake sine(gva::CrtSin, [&] { log.push_back("sin"), sin_args.push_back(loadf64(cpu.esp + 4)), real_sin(); });
    ScopedFake cosine(gva::CrtCos, [&] { log.push_back("cos"), cos_args.push_back(loadf64(cpu.esp + 4)), real_cos(); });
    real_sin = sine.previous();
    real_cos = cosine.previous();
    ASSERT_TRUE(real_sin && real_cos);
    const struct {
        float angle, ax, ay, az;
    } cases[] = {{90, 0, 0, 1}, {37.3f, 1, 2, 3}, {-123.7f, -0.5f, 0.25f, 2}, {0, 1, 0, 0}, {45, 0, 0, 0}};
    for (uint16_t pc : kPcs) {
        const X87 x{pc == kPcSingle};
        for (const auto& c : cases) {
            log.clear(), normalise_calls.clear(), sin_args.clear(), cos_args.clear();
            put(kAxis, {c.ax, c.ay, c.az});
            cpu.x87_control = pc;
            call_guest_v(gva::EngQuatFromAxisAngle, {kOut, kAxis, fbits(c.angle)});
            EXPECT_EQ(cpu.eax, kOut);
            ASSERT_EQ(log, (std::vector<std::string>{"sin", "cos", "normalise"}));
            // The sine takes the product at the precision the x87 control word leaves it, whereas
            // the cosine takes the same product after a round trip through a float. The two
            // arguments can therefore differ in their low bits, and the expected sn and w below
            // keep that difference.
            const double h = x.mul(c.angle, guest_load<float>(kToHalf));
            EXPECT_EQ(sin_args[0], h);            // as computed
            EXPECT_EQ(cos_args[0], double(st(h)));  // as stored
            const float sn = st(std::sin(h)), w = st(std::cos(double(st(h))));
            EXPECT_EQ(normalise_calls[0].out, kOut);
            EXPECT_EQ(normalise_calls[0].in, kAxis);
            // w_bits was captured while the normaliser ran, so a match shows that w was stored
            // before the axis was worked on.
            EXPECT_EQ(normalise_calls[0].w_bits, fbits(w));  // w already written
            const float len = std::sqrt(c.ax * c.ax + c.ay * c.ay + c.az * c.az);
            const float axis[3] = {c.ax, c.ay, c.az};
            // The normalised component is rounded to float first, then multiplied by the float
            // sine and rounded again.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(bits(kOut + 4 * i), fbits(st(double(len == 0 ? 0.0f : axis[i] / len) * sn)))
                    << c.angle << " component " << i;
            EXPECT_EQ(bits(kOut + 12), fbits(w));
        }
    }
}

TEST_F(QuatTest, FromAxisAngleScalesTheEngineNormalisersAxis) {
    use_engine_normaliser();
    // The axis is also normalised on its own into a spot beyond the quaternion, so the bits
    // expected below come from the guest's normaliser and not from a host division.
    const GuestVa unit = kOut + 0x20;
    const struct {
        float angle, ax, ay, az;
    } cases[] = {{90, 0, 0, 1}, {37.3f, 1, 2, 3}, {-123.7f, -0.5f, 0.25f, 2}};
    for (uint16_t pc : kPcs) {
        const X87 x{pc == kPcSingle};
        for (const auto& c : cases) {
            put(kAxis, {c.ax, c.ay, c.az});
            // Set ahead of both guest calls, so that the separate normalisation and the one inside
            // the routine start under the same precision.
            cpu.x87_control = pc;
            call_guest_f(gva::EngVec3Normalize, {unit, kAxis});
            call_guest_v(gva::EngQuatFromAxisAngle, {kOut, kAxis, fbits(c.angle)});
            const double h = x.mul(c.angle, guest_load<float>(kToHalf));
            const float sn = st(std::sin(h));
            const double len = std::sqrt(double(c.ax) * c.ax + double(c.ay) * c.ay + double(c.az) * c.az);
            const float axis[3] = {c.ax, c.ay, c.az};
            for (int i = 0; i < 3; ++i) {
                // Two checks with different strictness: the bits must equal the separately
                // normalised axis times the sine, while the comparison with the exact axis allows
                // for the estimate's error.
                EXPECT_EQ(bits(kOut + 4 * i), fbits(st(double(guest_load<float>(unit + 4 * i)) * sn)));
                // the normaliser's reciprocal-square-root estimate: within 1.5 x 2^-12 relative
                EXPECT_NEAR(guest_load<float>(kOut + 4 * i), axis[i] / len * std::sin(h), 1.5 * 0x1p-12 * std::fabs(std::sin(h)));
            }
            EXPECT_EQ(bits(kOut + 12), fbits(st(std::cos(double(st(h))))));
        }
    }
    // A zero axis: (0, 0, 0, cos h), and the normaliser's error stands.
    take_error();
    put(kAxis, {0, 0, 0});
    call_guest_v(gva::EngQuatFromAxisAngle, {kOut, kAxis, fbits(60)});
    EXPECT_EQ(get(kOut, 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(bits(kOut + 12), fbits(st(std::cos(double(st(double(60.0f) * guest_load<float>(kToHalf)))))));
    EXPECT_EQ(pending_error(), (EngError{1, 0x19}));
}

TEST_F(QuatTest, RotateRecordsBadArgumentsAndLeavesQAlone) {
    std::vector<uint32_t> code_args, set_records;
    GuestFn real_code = nullptr, real_set = nullptr;
    ScopedFake code(gva::EngErrorCode, [&] {
        code_args = {load32(cpu.esp + 4), load32(cpu.esp + 8)};
        real_code();
    });
    ScopedFake set(gva::EngErrorSet, [&] {
        const GuestVa rec = load32(cpu.esp + 4);
        set_records = {load32(rec), load32(rec + 4)};
        real_set();
    });
    real_code = code.previous();
    real_set = set.previous();
    const struct {
        // One null pointer at a time, then two modes outside 0 to 2: the first value past the
        // range, and all bits set, which would be -1 if read as signed.
        GuestVa q, axis;
        uint32_t mode, error;
    } cases[] = {{0, kAxis, 2, 0x80000016}, {kQ, 0, 0, 0x80000016}, {kQ, kAxis, 3, 0x80000003},
                 {kQ, kAxis, 0xFFFFFFFF, 0x80000003}};
    for (const auto& c : cases) {
        take_error();
        put(kQ, {0.5f, 0.5f, 0.5f, 0.5f});
        put(kAxis, {0, 0, 1});
        EXPECT_EQ(call_guest(gva::EngQuatRotate, {c.q, c.axis, fbits(90), c.mode}), 0u);
        EXPECT_EQ(get(kQ, 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
        // No normaliser call means that the arguments are refused before any rotation is built.
        EXPECT_TRUE(normalise_calls.empty());
        // The error record handed to the setter holds 0x195 in its first word and the code in its
        // second.
        EXPECT_EQ(set_records, (std::vector<uint32_t>{0x195, c.error}));
        EXPECT_EQ(pending_error(), (EngError{0, c.error}));  // filed under class 0 (top bit set)
        EXPECT_EQ(code_args[0], c.error);
        if (c.error == 0x80000003) {
            EXPECT_EQ(code_args[1], 0x2FD45Cu);  // the message argument
        }
    }
}

TEST_F(QuatTest, RotateCombinesWithTheNewRotationOnEitherSide) {
    std::mt19937 rng(6802);
    const struct {
        float angle, ax, ay, az;
    } cases[] = {{90, 0, 0, 1}, {33.3f, 1, 2, 3}, {-170, 0.3f, -0.4f, 0.1f}};
    for (uint16_t pc : kPcs) {
        const X87 x{pc == kPcSingle};
        for (const auto& c : cases) {
            const std::vector<float> q = random_unit_quat(rng);
            put(kAxis, {c.ax, c.ay, c.az});
            cpu.x87_control = pc;
            // r is taken from the guest's own axis-angle routine, so this test pins the combining
            // step and doesn't depend on how r was computed.
            call_guest_v(gva::EngQuatFromAxisAngle, {kOut, kAxis, fbits(c.angle)});
            const std::vector<float> r = get(kOut, 4);
            std::vector<float> result[3];
            for (uint32_t mode = 0; mode < 3; ++mode) {
                // The rotation works in place, so q has to be restored for each mode.
                put(kQ, {q[0], q[1], q[2], q[3]});
                cpu.x87_control = pc;
                EXPECT_EQ(call_guest(gva::EngQuatRotate, {kQ, kAxis, fbits(c.angle), mode}), kQ);
                result[mode] = get(kQ, 4);
            }
            // Indexed by mode: 0 replaces q with the new rotation, 1 puts the new rotation on the
            // right of q, and 2 puts it on the left.
            const std::vector<float> expect[3] = {r, reference_product(x, q, r), reference_product(x, r, q)};
            for (int mode = 0; mode < 3; ++mode)
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(fbits(result[mode][i]), fbits(expect[mode][i])) << "mode " << mode << " component " << i;
            // Same scalar part; the vector parts differ by twice the cross product q x r.
            EXPECT_EQ(fbits(result[1][3]), fbits(result[2][3]));
            const float cross[3] = {q[1] * r[2] - q[2] * r[1], q[2] * r[0] - q[0] * r[2], q[0] * r[1] - q[1] * r[0]};
            // The vector parts went through several rounded steps and the cross product here is
            // plain float arithmetic, hence a tolerance instead of a bit comparison.
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(result[1][i] - result[2][i], 2 * cross[i], 1e-5);
        }
    }
}

// The rotation's own quaternion comes from EngQuatFromAxisAngle, whose steps the rotation runs
// in place: a fake at its address is still called, with the arguments and return address the
// guest pushes, and what it writes is what the rotation combines.
TEST_F(QuatTest, RotateCallsAFakeAtTheAxisAngleRoutine) {
    // What the fake finds on the stack at entry: the return address, then the three arguments.
    struct Seen {
        GuestVa ret, out, axis;
        uint32_t angle;
    };
    std::vector<Seen> seen;
    // The squares add up to 0.890625, so this isn't a unit quaternion. The expected products use
    // it unchanged, and a rotation that normalised it or recomputed it from the axis would fail.
    const float fake_r[4] = {0.5f, -0.25f, 0.125f, 0.75f};
    ScopedFake from(gva::EngQuatFromAxisAngle, [&] {
        seen.push_back({load32(cpu.esp), stack_arg32(0), stack_arg32(1), stack_arg32(2)});
        for (int i = 0; i < 4; ++i) storef32(stack_arg32(0) + 4 * i, fake_r[i]);
        // This fake replaces the routine instead of forwarding to it, so it has to answer with the
        // output pointer and return to the caller itself.
        answer_eax(stack_arg32(0));
        ret();
    });
    const std::vector<float> q = {0.1f, 0.2f, -0.3f, 0.9f}, r(fake_r, fake_r + 4);
    put(kAxis, {1, 2, 3});
    for (uint16_t pc : kPcs) {
        const X87 x{pc == kPcSingle};
        const std::vector<float> expect[3] = {r, reference_product(x, q, r), reference_product(x, r, q)};
        for (uint32_t mode = 0; mode < 3; ++mode) {
            seen.clear();
            put(kQ, {q[0], q[1], q[2], q[3]});
            cpu.x87_control = pc;
            EXPECT_EQ(call_guest(gva::EngQuatRotate, {kQ, kAxis, fbits(33.0f), mode}), kQ);
            ASSERT_EQ(seen.size(), 1u) << "mode " << mode;
            EXPECT_EQ(seen[0].ret, 0x17A743u);
            EXPECT_EQ(seen[0].axis, kAxis);
            EXPECT_EQ(seen[0].angle, fbits(33.0f));
            // Mode 0 needs no product, so the new rotation is written straight into q. The other
            // modes still need the old q and have the rotation written elsewhere.
            if (mode == 0) EXPECT_EQ(seen[0].out, kQ);
            else EXPECT_NE(seen[0].out, kQ);  // the frame's record
            const std::vector<float> got = get(kQ, 4);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(fbits(got[i]), fbits(expect[mode][i])) << "mode " << mode << " component " << i;
        }
    }
}

TEST_F(QuatTest, ToAxisAngleRecordsNullArgumentsAndWritesNothing) {
    const GuestVa angle = kOut + 0x10;
    // Each row nulls one of the three pointers: the quaternion, the axis output, the angle output.
    const GuestVa cases[3][3] = {{0, kOut, angle}, {kQ, 0, angle}, {kQ, kOut, 0}};
    for (const auto& c : cases) {
        take_error();
        put(kQ, {0, 0, 1, 0});
        // The nines are markers: a partial write to the axis before the null check would show up
        // in them.
        put(kOut, {9, 9, 9, 9});
        EXPECT_EQ(call_guest(gva::EngQuatToAxisAngle, {c[0], c[1], c[2]}), 0u);
        EXPECT_EQ(get(kOut, 4), (std::vector<float>{9, 9, 9, 9}));
        EXPECT_EQ(pending_error(), (EngError{0, 0x80000016}));
    }
}

TEST_F(QuatTest, ToAxisAngleMatchesItsStepsAndReflectsOnTheUnroundedHalfAngle) {
    const GuestVa angle = kOut + 0x10;
    struct Case {
        float limit;
        std::vector<float> q;
    };
    // Zero vector parts with w = 1 and w = -1. The half angles are 0 and pi, so the second is
    // reflected; its factor is then -0.0, and the bit comparison expects negative zeros in the
    // axis.
    std::vector<Case> cases = {{float(M_PI / 2), {0, 0, 0, 1}}, {float(M_PI / 2), {0, 0, 0, -1}}};
    // atan2(1, w) just above and just below 1: both round to 1.0f, only the first is above a
    // limit of 1.0 before rounding.
    for (const auto& [lo, hi] : {std::pair{1.0 + 0x1p-26, 1.0 + 0x1p-24 - 0x1p-26}, std::pair{1.0 - 0x1p-26, 1.0 - 0x1p-28}}) {
        std::vector<float> found;
        // One float step of w near 0.64 moves the angle by about 0.7 x 2^-24, more than the width
        // of either window, so a single vx may have no matching w. The outer loop tries further
        // values of vx until one does.
        for (float vx = 1.0f; found.empty() && vx < 1.0001f; vx = std::nextafter(vx, 2.0f)) {
            const double len = std::sqrt(float(vx * vx));
            // Solves atan2(len, w) = 1 for w, then steps 20 floats down and scans 40 upwards to
            // cover both sides of the solution.
            float w = float(len / std::tan(1.0));
            for (int i = 0; i < 20; ++i) w = std::nextafter(w, 0.0f);
            for (int i = 0; i < 40 && found.empty(); ++i, w = std::nextafter(w, 1.0f))
                if (const double h = std::atan2(len, double(w)); h > lo && h < hi) found = {vx, 0, 0, w};
        }
        ASSERT_FALSE(found.empty());
        // These two land at indices 2 and 3, which the loop at the end of the test relies on.
        // Cases added earlier would shift them.
        cases.push_back({1.0f, found});
    }
    std::mt19937 rng(6803);
    for (int i = 0; i < 30; ++i) cases.push_back({float(M_PI / 2), random_unit_quat(rng)});
    // Not of unit length: the axis is divided by the length of the vector part, and atan2 depends
    // only on the ratio, so the steps hold here too.
    cases.push_back({float(M_PI / 2), {0.5f, -1.5f, 2, 0.25f}});
    for (uint16_t pc : kPcs) {
        const X87 x{pc == kPcSingle};
        for (const Case& c : cases) {
            // The limit is a constant in guest memory, overwritten so that the threshold can be
            // placed exactly at 1.0.
            guest_store<float>(kLimit, c.limit);
            put(kQ, {c.q[0], c.q[1], c.q[2], c.q[3]});
            cpu.x87_control = pc;
            EXPECT_EQ(call_guest(gva::EngQuatToAxisAngle, {kQ, kOut, angle}), kQ);
            const float len = std::sqrt(st(x.dot3(c.q.data(), c.q.data())));
            // A zero vector part gives a zero factor in place of a division by zero.
            const float inv = len > 0 ? st(x.div(1.0f, len)) : 0.0f;
            const double h = std::atan2(double(len), double(c.q[3]));
            // The comparison uses the unrounded h, while the angle below is built from st(h).
            // Rounding before the comparison would send both threshold cases to the same side.
            const bool reflect = h > c.limit;
            const float factor = reflect ? -inv : inv;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(kOut + 4 * k), fbits(st(double(c.q[k]) * factor)));
            const double kf = guest_load<float>(kFromHalf);
            const float expect = reflect ? st(x.mul(x.sub(guest_load<float>(kReflect), st(h)), kf)) : st(x.mul(st(h), kf));
            EXPECT_EQ(bits(angle), fbits(expect)) << c.q[0] << ' ' << c.q[3] << " reflect " << reflect;
        }
    }
    // The two threshold cases went to different sides.
    guest_store<float>(kLimit, 1.0f);
    for (const int i : {2, 3}) {
        put(kQ, {cases[i].q[0], 0, 0, cases[i].q[3]});
        call_guest(gva::EngQuatToAxisAngle, {kQ, kOut, angle});
        // The x component is positive in both quaternions, so a negative axis x shows that the
        // reflection took place.
        EXPECT_EQ(std::signbit(guest_load<float>(kOut)), i == 2);
    }
}

TEST_F(QuatTest, RotateVectorsWithNoVectorsWritesNothing) {
    put(kQ, {0, 0, 1, 0});
    put(kIn, {1, 2, 3});
    put(kVecOut, {9, 9, 9});
    // Read as signed, the last two counts are -1 and the lowest 32-bit value. They must behave
    // like zero and not as huge unsigned counts.
    for (const uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_EQ(call_guest(gva::EngQuatRotateVectors, {kVecOut, kIn, count, kQ}), kVecOut);
        EXPECT_EQ(get(kVecOut, 3), (std::vector<float>{9, 9, 9}));
    }
}

TEST_F(QuatTest, RotateVectorsRotatesLikeTheRotationMatrix) {
    std::mt19937 rng(6804);
    std::uniform_real_distribution<float> u(-10, 10);
    for (int round = 0; round < 20; ++round) {
        const std::vector<float> q = random_unit_quat(rng);
        put(kQ, {q[0], q[1], q[2], q[3]});
        constexpr int n = 50;
        std::vector<float> in(3 * n);
        for (float& v : in) v = u(rng);
        for (int i = 0; i < 3 * n; ++i) guest_store<float>(kIn + 4 * i, in[i]);
        EXPECT_EQ(call_guest(gva::EngQuatRotateVectors, {kVecOut, kIn, n, kQ}), kVecOut);
        for (int i = 0; i < n; ++i) {
            // v' = v + 2w (u x v) + 2 u x (u x v)
            const double ux = q[0], uy = q[1], uz = q[2], w = q[3];
            const double vx = in[3 * i], vy = in[3 * i + 1], vz = in[3 * i + 2];
            const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
            const double expect[3] = {vx + 2 * w * cx + 2 * (uy * cz - uz * cy), vy + 2 * w * cy + 2 * (uz * cx - ux * cz),
                                      vz + 2 * w * cz + 2 * (ux * cy - uy * cx)};
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(guest_load<float>(kVecOut + 12 * i + 4 * k), expect[k], 2e-5 * 10);
        }
    }
}

TEST_F(QuatTest, RotateVectorsMatchesItsStepsAndRereadsQForEveryVector) {
    std::mt19937 rng(6805);
    std::uniform_real_distribution<float> u(-2, 2);
    constexpr int n = 6;
    // q apart, then q over the first output vector and a half: its components change while the
    // loop runs, and every vector must see them as they then are.
    for (const int qi : {40, 0}) {
        for (uint16_t pc : kPcs) {
            // Words 0 to 17 are output, 20 to 37 input, and q sits at 40 or at 0. All 44 words are
            // compared, so a stray write into the gaps also fails.
            float mem[44];
            for (float& v : mem) v = u(rng);
            const GuestVa base = kVecOut;
            for (int i = 0; i < 44; ++i) guest_store<float>(base + 4 * i, mem[i]);
            // The reference overwrites mem, so the guest copy has to be made first.
            reference_rotate_vectors(X87{pc == kPcSingle}, mem, 0, 20, n, qi);
            cpu.x87_control = pc;
            EXPECT_EQ(call_guest(gva::EngQuatRotateVectors, {base, base + 80, n, base + 4 * qi}), base);
            for (int i = 0; i < 44; ++i) ASSERT_EQ(bits(base + 4 * i), fbits(mem[i])) << "q at " << qi << " word " << i;
        }
    }
}

TEST_F(QuatTest, LengthAddsTheScalarSquareLast) {
    std::mt19937 rng(6806);
    std::uniform_real_distribution<float> u(-3, 3);
    for (uint16_t pc : kPcs) {
        const X87 x{pc == kPcSingle};
        for (int i = 0; i < 50; ++i) {
            const float q[4] = {u(rng), u(rng), u(rng), i == 0 ? 1e-4f : u(rng)};
            put(kQ, {q[0], q[1], q[2], q[3]});
            cpu.x87_control = pc;
            const double got = call_guest_f(gva::EngQuatLength, {kQ});
            // x, y and z are summed first and w's square is added last. The sum is stored as float
            // before the root, so another order could round differently.
            const float radicand = st(x.add(x.dot3(q, q), x.mul(q[3], q[3])));
            EXPECT_EQ(got, double(std::sqrt(radicand)));
        }
    }
    // A NaN in any one of the four components must reach the result.
    for (int k = 0; k < 4; ++k) {
        put(kQ, {1, 2, 3, 4});
        guest_store<float>(kQ + 4 * k, kNaN);
        EXPECT_TRUE(std::isnan(call_guest_f(gva::EngQuatLength, {kQ})));
    }
}
