#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxLaunchTrailInit_11573F, 0x11573F)
GUEST_EXTERN(FxLaunchTrailInit_116078, 0x116078)
GUEST_EXTERN(FxLaunchTrailInit_116AF2, 0x116AF2)
GUEST_EXTERN(FxLaunchTrailInit_117F6C, 0x117F6C)
GUEST_EXTERN(FxLaunchTrailInit_11875F, 0x11875F)
GUEST_EXTERN(FxLaunchTrailUpdate_11582C, 0x11582C)
GUEST_EXTERN(FxLaunchTrailUpdate_116177, 0x116177)
GUEST_EXTERN(FxLaunchTrailUpdate_11884C, 0x11884C)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::mul_f32;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN(), kHuge = 1e30f;
constexpr GuestVa kSidePull = 0x2324AC, kLift = 0x231284, kSkewPull = 0x23EDE8, kDamping = 0x23EDC8,
                  kGrowth = 0x231238, kSpinScale = 0x2313EC, kBlueTable = 0x234810;
constexpr GuestVa kThreshold = 0x23EDC4, kThresholdF = 0x23EE1C;

double measure(const Vec3& v) {
    return ((static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1]) + v[2]) + v[2];
}

class FxLaunchTrailTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        put_floats({kSidePull, kLift, kSkewPull, kGrowth, 0x231280, 0x2311DC});
        guest_store<float>(kDamping, 0.5f);  // so the damped velocity measures far less
        guest_store<float>(kSpinScale, 325.9493f);
        group = new_group(kFlagOwnPos);
    }
    // The head: a particle of kind 0 at `age` with the velocity v and its colour word and size.
    GuestVa head(int16_t age, const Vec3& v) {
        const GuestVa o = child(group, 0, age);
        put_vec(o + kChildPos, {4, 5, 6});
        put_vec(o + kChildVel, v);
        store32(o + kChildColour, 0x11223344);
        guest_store<float>(o + kChildSize, 0.75f);
        return o;
    }
    // The velocity after the member's pulls (title floats added to x, y, z; 0: none), and then
    // damped.
    static Vec3 pulled(Vec3 v, const GuestVa (&pulls)[3]) {
        for (unsigned c = 0; c < 3; ++c)
            if (pulls[c] != 0) v[c] = add_f32(v[c], f(pulls[c]));
        return v;
    }
    static Vec3 pulled_and_damped(const Vec3& v, const GuestVa (&pulls)[3]) {
        Vec3 d = pulled(v, pulls);
        for (float& x : d) x = mul_f32(x, f(kDamping));
        return d;
    }
    // Thresholds either side of a measure: the largest float not above it, the next one up.
    static std::pair<float, float> around(double m) {
        float at = static_cast<float>(m);
        if (at > m) at = std::nextafter(at, -kHuge);
        return {at, std::nextafter(at, kHuge)};
    }
    GuestVa group = 0;
};

const struct InitMember {
    GuestVa va, record, colour;
    float size;
    GuestVa pulls[3];
    float spread;
    GuestVa bias, threshold, other_threshold;
    uint32_t trail_kind;
} kInits[] = {
    {gva::FxLaunchTrailInit_11573F, 0x234528, 0x234538, 10, {kSidePull, kLift, 0}, 2, 0x231280, kThreshold, kThresholdF, 5},
    {gva::FxLaunchTrailInit_116078, 0x2347FC, 0x23480C, 10, {kSkewPull, kLift, kSkewPull}, 2, 0x231280, kThreshold, kThresholdF, 5},
    {gva::FxLaunchTrailInit_116AF2, 0x234B74, 0x234B88, 5, {0, kLift, kSidePull}, 2, 0x231280, kThreshold, kThresholdF, 1},
    {gva::FxLaunchTrailInit_117F6C, 0x2353B4, 0x2353C8, 5, {kSidePull, kLift, 0}, 2, 0x231280, kThreshold, kThresholdF, 1},
    {gva::FxLaunchTrailInit_11875F, 0x2357AC, 0x2357BC, 5, {kSidePull, kLift, 0}, 1, 0x2311DC, kThresholdF, kThreshold, 5},
};

// Record, colour and size; the pulls, then the damping; one spread and the spin from it; then the
// trail test on the damped velocity against the member's own threshold: at the measure it passes
// (three clones of the trail kind, copies of the finished head), a float above it fails.
TEST_F(FxLaunchTrailTest, TheHeadInitOfEveryMemberShapesTheHeadAndTestsTheDampedSpeed) {
    const Vec3 v{0.1f, 0.7f, -0.3f};
    for (const InitMember& m : kInits) {
        put_words(m.colour, 1);
        const Vec3 damped = pulled_and_damped(v, m.pulls);
        const auto [pass, fail] = around(measure(damped));
        ASSERT_GT(measure(pulled(v, m.pulls)), fail);  // the undamped velocity would pass
        for (const float threshold : {pass, fail}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << " threshold " << threshold);
            guest_store<float>(m.threshold, threshold);
            guest_store<float>(m.other_threshold, threshold == pass ? kHuge : -kHuge);
            script_spread({0.3});
            const GuestVa o = head(0, v);
            const size_t from = calls().size();
            run(m.va, o);
            EXPECT_EQ(load32(o + kChildFrame), m.record);
            EXPECT_EQ(load32(o + kChildColour), table_word(m.colour, 0));
            EXPECT_EQ(f(o + kChildSize), m.size);
            EXPECT_EQ(get_vec(o + kChildVel), damped);
            const double product = (0.3 + static_cast<double>(f(m.bias))) * static_cast<double>(f(kSpinScale));
            EXPECT_EQ(load16(o + kChildAngleStep), static_cast<uint16_t>(static_cast<int32_t>(std::trunc(product))));
            EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, 5, 6}));
            const std::vector<FxCall> spreads = calls_of(gva::RandomSpread);
            ASSERT_FALSE(spreads.empty());
            EXPECT_EQ(spreads.back().argf(0), m.spread);
            if (threshold == pass) {
                EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::TakePoolObjects,
                                                                       gva::TakePoolObject, gva::TakePoolObject,
                                                                       gva::TakePoolObject}));
                const FxCall take = calls()[from + 1];
                EXPECT_EQ(take.args, (std::vector<uint32_t>{o, m.trail_kind, 3}));
                for (uint32_t w = 0; w < 16; ++w) EXPECT_EQ(take.snapshot[w], load32(o + 4 * w)) << w;
                const std::vector<GuestVa> kids = chain(group);
                ASSERT_GE(kids.size(), 4u);
                for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(load8(kids[i] + kChildKind), m.trail_kind);
            } else {
                EXPECT_EQ(order_since(from), std::vector<GuestVa>{gva::RandomSpread});
            }
        }
    }
}

// A NaN component leaves a NaN measure, which reaches no threshold.
TEST_F(FxLaunchTrailTest, AHeadWithANaNComponentLeavesNoTrail) {
    guest_store<float>(kThreshold, -kHuge);
    for (const unsigned nan_at : {0u, 1u, 2u}) {
        Vec3 v{0.5f, 0.5f, 0.5f};
        v[nan_at] = kNaN;
        run(gva::FxLaunchTrailInit_11573F, head(0, v));
        EXPECT_TRUE(calls_of(gva::TakePoolObjects).empty()) << nan_at;
    }
}

const struct UpdateMember {
    GuestVa va;
    bool blue_by_age;
    GuestVa pulls[3];
    uint32_t burst;  // kind-1 clones at 100
    bool single_take, shower;
    GuestVa threshold, other_threshold;
} kUpdates[] = {
    {gva::FxLaunchTrailUpdate_11582C, false, {kSidePull, kLift, 0}, 2, false, false, kThreshold, kThresholdF},
    {gva::FxLaunchTrailUpdate_116177, true, {kSkewPull, kLift, kSkewPull}, 1, true, true, kThreshold, kThresholdF},
    {gva::FxLaunchTrailUpdate_11884C, false, {kSidePull, kLift, 0}, 1, true, false, kThresholdF, kThreshold},
};

// Growth, pulls and damping at every age; 0x116177 takes the blue byte of its age and keeps the
// other colour bytes. At age 100: the burst, the trail, the shower of 0x116177, then the dead
// mark, which leaves the shower first in the group's chain, then the trail, the burst and the
// head. No draws at all.
TEST_F(FxLaunchTrailTest, TheHeadUpdatesGrowFlyAndBurstAtAge100InTheirOrder) {
    put_bytes(kBlueTable, 101);
    const Vec3 v{0.25f, -0.5f, 0.125f};
    for (const UpdateMember& m : kUpdates) {
        for (const int16_t age : {1, 57, 99, 100}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << std::dec << " age " << age);
            guest_store<float>(m.threshold, -kHuge);
            guest_store<float>(m.other_threshold, kHuge);
            group = new_group(kFlagOwnPos);
            const GuestVa o = head(age, v);
            const size_t from = calls().size();
            run(m.va, o);
            EXPECT_EQ(f(o + kChildSize), add_f32(0.75f, f(kGrowth)));
            EXPECT_EQ(get_vec(o + kChildVel), pulled_and_damped(v, m.pulls));
            EXPECT_EQ(load32(o + kChildColour),
                      m.blue_by_age ? 0x11003344u | uint32_t{table_byte(kBlueTable, age)} << 16 : 0x11223344u);
            std::vector<GuestVa> expected;
            std::vector<uint32_t> kinds;
            if (age == 100) {
                expected.push_back(m.single_take ? gva::TakePoolObject : gva::TakePoolObjects);
                if (!m.single_take) expected.insert(expected.end(), m.burst, gva::TakePoolObject);
            }
            expected.push_back(gva::TakePoolObjects);
            expected.insert(expected.end(), 3, gva::TakePoolObject);
            if (m.shower && age == 100) {
                expected.push_back(gva::TakePoolObjects);
                expected.insert(expected.end(), 50, gva::TakePoolObject);
                kinds.insert(kinds.end(), 50, 3);
            }
            kinds.insert(kinds.end(), 3, 5);
            if (age == 100) {
                expected.push_back(gva::SetPoolObjectFlag38);
                kinds.insert(kinds.end(), m.burst, 1);
            }
            kinds.push_back(0);
            EXPECT_EQ(order_since(from), expected);
            std::vector<uint32_t> chain_kinds;
            for (GuestVa c : chain(group)) chain_kinds.push_back(load8(c + kChildKind));
            EXPECT_EQ(chain_kinds, kinds);
            EXPECT_EQ(load8(o + kChildMark) & 1, age == 100 ? 1u : 0u);
        }
    }
    for (GuestVa draw : {gva::NextRandom, gva::RandomSpread, gva::ChancePercent, gva::CrtRand})
        EXPECT_TRUE(calls_of(draw).empty());
}

// With the pool empty the burst and the trail are lost and the head still ends at 100.
TEST_F(FxLaunchTrailTest, AnEmptyPoolStillEndsTheHeadAt100) {
    guest_store<float>(kThreshold, -kHuge);
    guest_store<float>(kThresholdF, -kHuge);
    std::vector<GuestVa> heads;
    for (size_t i = 0; i < std::size(kUpdates); ++i) heads.push_back(head(100, {1, 1, 1}));
    keep_free(0);
    for (size_t i = 0; i < std::size(kUpdates); ++i) {
        const size_t before = chain(group).size();
        run(kUpdates[i].va, heads[i]);
        EXPECT_EQ(chain(group).size(), before);
        EXPECT_EQ(load8(heads[i] + kChildMark) & 1, 1u);
    }
    EXPECT_EQ(calls_of(gva::SetPoolObjectFlag38).size(), std::size(kUpdates));
}
}  // namespace
