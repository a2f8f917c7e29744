// The focus-lane handlers as one table over the three members: the lane's z from the shift and
// the offset, the spread factor (0.75 below P3, P3 itself kept), the member's factor and its
// variant (B: group 6 with the second formation word above 3; C: group 8), the extra offset in
// situation 17 or in phase 2 with ball mode 8 (phase or mode alone do not), the clamp to
// -1404..1368 along the direction of play, y 0.0 and z the lane's whatever the focus player's
// height and z, and the member's picker whose record is applied.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

struct Member {
    GuestVa va;
    GuestVa picker;
    float m;  // the factor of the test values (0x232568, 0x231FCC, 0x232010)
    float g;  // the extra factor (0x231238, 0x232090)
};
const Member kMembers[3] = {{gva::FocusLaneHandlerA, gva::PickPointDecision3, 1.5f, 0.15f},
                            {gva::FocusLaneHandlerB, gva::PickPointDecision2, 1.25f, 0.25f},
                            {gva::FocusLaneHandlerC, gva::PickPointDecision1, 0.625f, 0.25f}};
constexpr GuestVa kRecord = 0x00410300;  // what the faked pickers answer

class FocusLaneTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        for (const Member& m : kMembers)
            calls.fake(m.picker, 4, [this](const GuestCall& c) {
                for (uint32_t i = 0; i < 4; ++i) target[i] = load32(c.word(3) + 4 * i);
                return kRecord;
            });
        calls.fake(gva::ApplyDecision, 2);
    }
    struct Scene {
        uint32_t s = 0;
        float lane_offset = -40.0f, shift = 10.0f;
        float fx = 100.0f, fy = 30.0f, fz = 50.0f;
        uint32_t group = 2, formation2 = 0;
        uint32_t situation = 0, phase = 0, ball_mode = 0;
    };
    void run(const Member& m, const Scene& c) {
        calls.clear();
        const GuestVa e = side_entry(c.s, 2), fe = side_entry(c.s, 5);
        guest_store<float>(e + 12, c.lane_offset);
        store32(e + 4, c.group);
        guest_store<float>(side_record(c.s) + 28, c.shift);
        store32(side_record(c.s) + 48, c.formation2);
        set_position(player(11 * c.s + 5), c.fx, c.fy, c.fz);
        store32(kMatchSituation, c.situation);
        store32(kMatchPhase, c.phase);
        store32(kBallMode, c.ball_mode);
        call_guest_v(m.va, {e, side_record(c.s), fe});
        ASSERT_EQ(calls.count(m.picker), 1u);
        EXPECT_EQ(calls.of(m.picker)[0].words, (std::vector<uint32_t>(
                                                   {e, side_record(c.s), fe, calls.of(m.picker)[0].word(3)})));
        EXPECT_EQ(calls.of(gva::ApplyDecision).at(0).words, (std::vector<uint32_t>{e, kRecord}));
    }
    // The reference at double precision, each stored value rounded to a float.
    static float expect_x(const Scene& c, double mult, bool extra, double g) {
        const double dir = c.s == 0 ? 1.0 : -1.0;
        const float lane_z = static_cast<float>(-double(c.lane_offset) * dir + c.shift);
        const float arg = static_cast<float>(double(c.fz) - lane_z);
        float t = static_cast<float>(1.0 - std::fabs(arg) / 300.0);
        if (t < 0.5f) t = 0.75f;
        float x = static_cast<float>(c.fx + 100.0 * (mult * (dir * t)));
        if (extra) x = static_cast<float>(x + 100.0 * (g * (dir * t)));
        if (x * dir > 1368.0) x = static_cast<float>(1368.0 * dir);
        if (x * dir < -1404.0) x = static_cast<float>(-1404.0 * dir);
        return x;
    }
    static float lane_z(const Scene& c) {
        return static_cast<float>(-double(c.lane_offset) * (c.s == 0 ? 1.0 : -1.0) + c.shift);
    }
    uint32_t target[4] = {0, 0, 0, 0};
};

TEST_F(FocusLaneTest, LaneSpreadAndClampForEveryMember) {
    struct Case {
        Scene scene;
        bool extra;
    };
    auto scene = [](auto edit) {
        Scene c;
        edit(c);
        return c;
    };
    const Case cases[] = {
        {scene([](Scene&) {}), false},                                             // on the lane: t 1
        {scene([](Scene& c) { c.fz = 200.0f; }), false},                           // t 0.5 = P3 kept
        {scene([](Scene& c) { c.fz = 250.0f; }), false},                           // t 1/3: 0.75
        {scene([](Scene& c) { c.fz = -90.0f; c.fy = -500.0f; }), false},         // below the lane, any height
        {scene([](Scene& c) { c.s = 1; c.lane_offset = 25.0f; c.fx = -300.0f; }), false},
        {scene([](Scene& c) { c.situation = 17; }), true},
        {scene([](Scene& c) { c.phase = 2; c.ball_mode = 8; }), true},
        {scene([](Scene& c) { c.phase = 2; c.ball_mode = 7; }), false},
        {scene([](Scene& c) { c.phase = 3; c.ball_mode = 8; }), false},
        {scene([](Scene& c) { c.fx = 1300.0f; }), false},                          // clamped to 1368
        {scene([](Scene& c) { c.fx = -1700.0f; }), false},                         // clamped to -1404
        {scene([](Scene& c) { c.s = 1; c.fx = -1300.0f; }), false},                // -1368 for side 1
        {scene([](Scene& c) { c.s = 1; c.fx = 1700.0f; }), false},                 // 1404 for side 1
    };
    for (const Member& m : kMembers) {
        for (const Case& c : cases) {
            run(m, c.scene);
            const float x = expect_x(c.scene, m.m, c.extra, m.g);
            EXPECT_EQ(target[0], fw(x)) << m.va << " fz " << c.scene.fz << " fx " << c.scene.fx << " s " << c.scene.s;
            EXPECT_EQ(target[1], 0u);
            EXPECT_EQ(target[2], fw(lane_z(c.scene)));
            EXPECT_EQ(target[3], fw(1.0f));
        }
    }
    // The cases' x, one by one, for the first member: the reference is not the code restated.
    Scene plain;
    run(kMembers[0], plain);
    EXPECT_EQ(target[0], fw(250.0f));
    plain.fz = 250.0f;
    run(kMembers[0], plain);
    EXPECT_EQ(target[0], fw(212.5f));
    plain.fx = 1300.0f;
    run(kMembers[0], plain);
    EXPECT_EQ(target[0], fw(1368.0f));
}

TEST_F(FocusLaneTest, TheMembersVariants) {
    struct Case {
        uint32_t member;
        uint32_t group, formation2;
        double mult;
    };
    const Case cases[] = {
        {1, 6, 4, 2.0}, {1, 6, 3, 1.25}, {1, 5, 4, 1.25}, {1, 6, 0xFFFFFFFF, 1.25},  // signed: -1 is not above 3
        {2, 8, 0, 3.0}, {2, 7, 0, 0.625}, {2, 6, 4, 0.625},
        {0, 6, 4, 1.5}, {0, 8, 0, 1.5},
    };
    for (const Case& c : cases) {
        Scene s;
        s.fz = 140.0f;  // t 0.7
        s.group = c.group;
        s.formation2 = c.formation2;
        run(kMembers[c.member], s);
        EXPECT_EQ(target[0], fw(expect_x(s, c.mult, false, 0.0))) << c.member << " " << c.group << " " << c.formation2;
    }
    // The doubled form keeps its order of operations with the extra offset.
    Scene s;
    s.fz = 140.0f;
    s.group = 6;
    s.formation2 = 4;
    s.situation = 17;
    run(kMembers[1], s);
    EXPECT_EQ(target[0], fw(expect_x(s, 2.0, true, 0.25)));
}
}  // namespace
