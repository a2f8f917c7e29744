// The road of one decision: an entry of situation 3 whose countdown has run out goes through root
// A, the real anchor, the three real candidate makers and their scorers, and a draw of eight that
// picks the move maker's run of kind 7; the entry ends on that run's target, direction, heading and
// flags with the countdown of its side's level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

class DecisionRoadTest : public TaskRootTest {
protected:
    void SetUp() override {
        TaskRootTest::SetUp();
        for (const TitleConstant& k : kRunConstants) guest_store<float>(k.va, k.value);
        for (const TitleConstant& k : kPassConstants) guest_store<float>(k.va, k.value);
        store32(kKind19FlagWordVa, kKind19FlagWordValue);
        store32(kLoftFlagsVa, kLoftFlagsValue);
        store32(kLeadFlagsVa, kLeadFlagsValue);
        fake_motion_core(calls);
        fake_classify_x_scaled(calls);
        fake_ball_timing(calls);
        core.install(calls);
        // The makers' own draws take their first slot; the final draw of eight its second, a
        // copy of the move maker's candidate.
        calls.fake(gva::RandomTreePick, 1, [this](const GuestCall& c) {
            counts.push_back(c.word(0));
            return load32(0x33E37C) + (c.word(0) == 8 ? 48u : 0u);
        });
        // Side 0 spread over its half, side 1 far back on the other.
        for (uint32_t i = 0; i < 11; ++i) {
            set_position(player(i), -600.0f + 90.0f * i, 0.0f, -400.0f + 70.0f * i);
            set_position(player(11 + i), 1500.0f, 0.0f, 80.0f * (static_cast<float>(i) - 5.0f));
        }
        put_vec(player(2) + kStep, 3.0f, 0.0f, 4.0f);
        guest_store<float>(player(2) + kSpeed, 5.0f);
        set_side_level(0, 2);
        set_phase(2);
    }
    PassCore core;
    std::vector<uint32_t> counts;
};

TEST_F(DecisionRoadTest, CountdownRunOutToAKindSevenRun) {
    const GuestVa e = side_entry(0, 2);  // player 2
    ASSERT_EQ(load32(e), 2u);
    store32(e + 76, 0);
    store32(e + 100, 0);
    call_guest_v(gva::DecideEntryTaskA, {e, side_record(0)});

    // The directional runs draw among their 48 and the final draw among eight (in this scene the
    // pass and step makers answer without a draw of their own).
    EXPECT_EQ(counts, (std::vector<uint32_t>{48, 8}));
    ASSERT_EQ(load32(candidate(1) + 12), 7u);  // the move maker's run won
    EXPECT_EQ(load32(e + 76), 7u);
    EXPECT_EQ(words(e + 124, 3), words(candidate(1) + 20, 3));
    EXPECT_EQ(load32(e + 196), load32(candidate(1) + 40));
    EXPECT_EQ(load32(e + 100), 5u);  // level 2 at 60 Hz: 6 - 1
    EXPECT_EQ(load32(e + 172), 0u);
    // Direction and heading toward the target, as the guest's own vector routines give them.
    for (uint32_t i = 0; i < 3; ++i)
        guest_store<float>(kScratch + 4 * i, static_cast<float>(double(f(e + 124 + 4 * i)) - f(player(2) + kPosition + 4 * i)));
    const float heading = static_cast<float>(call_guest_f(gva::Vec3AngleXZ, {kScratch}));
    call_guest_v(gva::Vec3Normalize, {kScratch});
    EXPECT_EQ(words(e + 140, 3), words(kScratch, 3));
    EXPECT_EQ(f(e + 192), heading);
    EXPECT_EQ(calls.count(gva::SideEntryStep), 1u);
}
}  // namespace
