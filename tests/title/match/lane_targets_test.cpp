// The lane-target handlers as one table over the six members (lane form, k, floor, offset, band,
// picker): t equal to the floor limit kept, the shift of the sign-tested lane only on an exact
// equality of u and s (s +1.0 for a zero offset), the focus player on the lane giving t = P1, the
// clamp moving only x, group 2A's band wholly below -432, and 1C's near row from 129.59999 up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

enum class K { kOne, kTwice, kConst };
struct Row {
    K k;
    float k_factor;
    float floor_limit, floor_value;
    bool add;
    float xk;
    float max, min;
};
struct Member {
    GuestVa va;
    bool sign_tested;
    bool near_test;
    Row near, far;  // the rows (members without the near test use `near`)
    GuestVa picker;
};
// The test values of the rows' constants (DecideBTest).
const Row k1A{K::kConst, 1.25f, 0.0f, 0.0f, true, 200.0f, 144.0f, -1296.0f};
const Row k1CNear{K::kConst, 4.0f, 0.25f, 0.2f, false, 150.0f, 720.0f, -1296.0f};
const Row k1CFar{K::kOne, 0.0f, 0.5f, 0.6f, false, 120.0f, 144.0f, -1296.0f};
const Row k2A{K::kConst, 3.0f, 0.0f, 0.0f, true, 180.0f, -432.0f, -1404.0f};
const Row k2B{K::kOne, 0.0f, 0.5f, 0.6f, false, 150.0f, -216.0f, -1404.0f};
const Row k2C{K::kOne, 0.0f, 0.5f, 0.6f, false, 120.0f, -216.0f, -1404.0f};
const Row k3C{K::kTwice, 0.0f, 0.5f, 0.6f, false, 150.0f, 720.0f, -1008.0f};
const Member kMembers[6] = {
    {gva::SupportPointHandler1A, true, false, k1A, k1A, gva::PickPointDecision2},
    {gva::SupportPointHandler1C, true, true, k1CNear, k1CFar, gva::PickPointDecision3},
    {gva::SupportPointHandler2A, false, false, k2A, k2A, gva::PickPointDecision2},
    {gva::SupportPointHandler2B, false, false, k2B, k2B, gva::PickPointDecision3},
    {gva::SupportPointHandler2C, false, false, k2C, k2C, gva::PickPointDecision3},
    {gva::SupportPointHandler3C, false, false, k3C, k3C, gva::PickPointDecision3},
};
constexpr GuestVa kRecord = 0x00410300;
constexpr uint32_t kNearLimit = 0x43019999;  // 129.59999

struct Scene {
    uint32_t s = 0;
    float lane_offset = -40.0f, shift = 10.0f;
    float fx = -300.0f, fz = 40.0f;
};

class LaneTargetTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        for (GuestVa p : {gva::PickPointDecision2, gva::PickPointDecision3})
            calls.fake(p, 4, [this](const GuestCall& c) {
                target = words(c.word(3), 4);
                return kRecord;
            });
        calls.fake(gva::ApplyDecision, 2);
    }
    void run(const Member& m, const Scene& c) {
        calls.clear();
        const GuestVa e = side_entry(c.s, 2), fe = side_entry(c.s, 5);
        guest_store<float>(e + 12, c.lane_offset);
        guest_store<float>(side_record(c.s) + 28, c.shift);
        set_position(player(11 * c.s + 5), c.fx, 25.0f, c.fz);
        call_guest_v(m.va, {e, side_record(c.s), fe});
        ASSERT_EQ(calls.count(m.picker), 1u);
        EXPECT_EQ(calls.of(gva::ApplyDecision).at(0).words, (std::vector<uint32_t>{e, kRecord}));
    }
    // The lane's z of the Part: the shift added in the sign-tested form only when the scaled side
    // sign u of the focus player (the factor at 0x231228 times the sign of dir (0 - z)) equals s.
    static float lane_z(const Member& m, const Scene& c) {
        const double dir = c.s == 0 ? 1.0 : -1.0;
        if (!m.sign_tested) return static_cast<float>(-double(c.lane_offset) * dir + c.shift);
        const float s = -c.lane_offset < 0.0f || std::isnan(c.lane_offset) ? -1.0f : 1.0f;
        const double u = double(guest_load<float>(0x231228)) * (dir * (0.0 - c.fz) > 0.0 ? 1.0 : -1.0);
        const float z = static_cast<float>(-double(c.lane_offset) * dir);
        return u == s ? static_cast<float>(c.shift + double(z)) : z;
    }
    static bool near(const Scene& c) {
        const float sign = -c.lane_offset * (c.s == 0 ? 1.0f : -1.0f) < 0.0f ? -1.0f : 1.0f;
        return c.fz * sign > f32_from_bits(kNearLimit);
    }
    static const Row& row(const Member& m, const Scene& c) { return !m.near_test || near(c) ? m.near : m.far; }
    static float spread(const Member& m, const Scene& c) {
        const Row& r = row(m, c);
        const float abs = std::fabs(static_cast<float>(double(c.fz) - lane_z(m, c)));
        const double ka = r.k == K::kOne ? abs : r.k == K::kTwice ? double(abs) + abs : double(abs) * r.k_factor;
        const float t = static_cast<float>(1.0 - ka / 300.0);
        return t < r.floor_limit ? r.floor_value : t;
    }
    static float expect_x(const Member& m, const Scene& c) {
        const Row& r = row(m, c);
        const double dir = c.s == 0 ? 1.0 : -1.0;
        const double off = double(r.xk) * dir * spread(m, c);
        float x = static_cast<float>(r.add ? c.fx + off : c.fx - off);
        if (x * dir > r.max) x = static_cast<float>(r.max * dir);
        else if (x * dir < r.min) x = static_cast<float>(r.min * dir);
        return x;
    }
    std::vector<uint32_t> target;
};

TEST_F(LaneTargetTest, EveryMemberOverItsScenes) {
    auto scene = [](auto edit) {
        Scene c;
        edit(c);
        return c;
    };
    const Scene scenes[] = {
        scene([](Scene&) {}),
        scene([](Scene& c) { c.fz = -60.0f; }),                       // the other side of the axis
        scene([](Scene& c) { c.fz = 400.0f; }),                       // far from the lane: the floor
        scene([](Scene& c) { c.s = 1; c.fx = 300.0f; c.fz = -90.0f; }),
        scene([](Scene& c) { c.lane_offset = 0.0f; c.fz = 10.0f; }),  // -0.0 is not below zero: s +1.0
        scene([](Scene& c) { c.lane_offset = 55.0f; c.fz = -200.0f; }),
        scene([](Scene& c) { c.fx = 900.0f; }),                        // beyond the bands
        scene([](Scene& c) { c.fx = -1800.0f; }),
        scene([](Scene& c) { c.fz = 129.6f; }),                        // 1C's near row
        scene([](Scene& c) { c.fz = f32_from_bits(kNearLimit); }),    // not near: the test is strict
    };
    for (const Member& m : kMembers) {
        for (const Scene& c : scenes) {
            run(m, c);
            ASSERT_EQ(target.size(), 4u);
            EXPECT_EQ(target[0], fw(expect_x(m, c))) << m.va << " fx " << c.fx << " fz " << c.fz << " s " << c.s;
            EXPECT_EQ(target[1], 0u);  // the clamp moves only x
            EXPECT_EQ(target[2], fw(lane_z(m, c))) << m.va;
            EXPECT_EQ(target[3], fw(1.0f));
        }
    }
}

TEST_F(LaneTargetTest, TheEdgesTheMembersShare) {
    // On the lane the factor is P1 (1.0): 2B's target is 150 behind the focus player.
    Scene on_lane;
    on_lane.fz = 50.0f;  // lane z 40 + 10
    run(kMembers[3], on_lane);
    EXPECT_EQ(target[0], fw(-450.0f));
    // t exactly the floor limit 0.5 stays (|d| 150): 2C's target 60 behind.
    Scene at_floor;
    at_floor.fz = 200.0f;
    run(kMembers[4], at_floor);
    EXPECT_EQ(target[0], fw(-360.0f));
    // Just below: 0.6 (bits 0x3F19999A) in its place.
    at_floor.fz = 201.0f;
    run(kMembers[4], at_floor);
    EXPECT_EQ(target[0], fw(static_cast<float>(-300.0 - 120.0 * double(f32_from_bits(0x3F19999A)))));
    // 2A's band lies wholly behind -432: a focus player at 0 puts the target back at -432 dir.
    for (uint32_t s : {0u, 1u}) {
        Scene c;
        c.s = s;
        c.fx = 0.0f;
        run(kMembers[2], c);
        EXPECT_EQ(target[0], fw(s == 0 ? -432.0f : 432.0f));
    }
    // The sign-tested lane adds the shift only on an exact equality: 1A with the focus player on
    // either side of the axis (u -1.0 or +1.0 against s +1.0).
    Scene plus, minus;
    plus.fz = 30.0f;
    minus.fz = -30.0f;
    run(kMembers[0], plus);
    const uint32_t with_plus = target[2];
    run(kMembers[0], minus);
    EXPECT_NE(with_plus, target[2]);
    EXPECT_TRUE((with_plus == fw(40.0f) && target[2] == fw(50.0f)) || (with_plus == fw(50.0f) && target[2] == fw(40.0f)));
}
}  // namespace
