// After-goal behaviours over 22 player records: who runs, cheers or walks back, the goal-line
// target and its mirror, line-up spots by side, arrival at the radius, the -999 angle, and the
// state tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "tests/title/text/match_helpers_fixture.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_flow_names.h"
#include "title/flow/presentation_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"


namespace {
// The faked GetBallState returns this address, and the tests write the ball's x as the float at
// offset 0.
constexpr GuestVa kBall = 0x33EF10;

// Gives every test the same 22 records of 800 bytes, with table values that reveal where a result
// came from: 504 can only be entry 4 of the table at 0x28D128. Fakes of the setters write into the
// record as well as the log, so a test can check both the final field and the sequence of calls.
// The routines under test read flags back through the same record, so a bit set by one call
// affects the next one until a test clears it.
class AfterGoalTest : public MatchHelpersTest {
protected:
    // Read by the fakes at call time, so a test may change them between calls. The default slot7
    // lies outside 0 to 21, which makes the faked GetPlayer return 0: no scorer.
    uint32_t slot7 = 0xFFFFFFFF, scoring_side = 0, draw = 0;

    void SetUp() override {
        MatchHelpersTest::SetUp();
        test_guest_clear(kPlayers, 22 * 800);
        for (uint32_t i = 0; i < 22; ++i) {
            store32(player(i), i);
            // Players 0 to 10 are side 0 and 11 to 21 side 1; the expected values rely on this
            // split.
            store32(player(i) + 688, i < 11 ? 0 : 1);
            storef32(player(i) + 236, 1.0f + i);   // away from every table spot
            storef32(player(i) + 516, 3.0f);
            // Start spots, 20 bytes apart with z at offset 8. The two line-up tables below are 24
            // bytes apart with z at offset 4.
            storef32(0x28C730 + 20 * i, 100.0f + i);
            storef32(0x28C730 + 20 * i + 8, 200.0f + i);
            // 22 entries of 24 bytes are 0x210 bytes, so this table ends exactly where the one at
            // 0x28D128 begins.
            storef32(0x28CF18 + 24 * i, 300.0f + i);
            storef32(0x28CF18 + 24 * i + 4, 400.0f + i);
            storef32(0x28D128 + 24 * i, 500.0f + i);
            storef32(0x28D128 + 24 * i + 4, 600.0f + i);
        }
        storef32(0x231228, -1.0f);   // the sign factor
        storef32(0x2323A4, 2.0f);    // scorer run speed
        storef32(0x232414, 5.0f);    // arrival radius
        storef32(kBall, 10.0f);
        fake(gva::GetBallState, 0, [] { return kBall; });
        fake(gva::GetMatchSlot7, 0, [this] { return slot7; });
        fake(gva::GetLastScoringSide, 0, [this] { return scoring_side; });
        fake(gva::GetPlayer, 1, [] { return stack_arg32(0) < 22 ? player(stack_arg32(0)) : 0u; });
        // A range test only: an address inside a record passes as well as its start.
        fake(gva::IsPlayer, 1, [] { return stack_arg32(0) >= kPlayers && stack_arg32(0) < player(22) ? 1u : 0u; });
        // Answers the masked bits themselves, so a set 0x100000 comes back as 0x100000, not 1.
        fake(gva::ObjTestFlags, 2, [] { return load32(stack_arg32(0) + 680) & stack_arg32(1); });
        fake(gva::ObjTestFlags2, 2, [] { return load32(stack_arg32(0) + 676) & stack_arg32(1); });
        fake(gva::ObjSetFlags, 2, [] {
            store32(stack_arg32(0) + 680, load32(stack_arg32(0) + 680) | stack_arg32(1));
            return 0u;
        });
        // Stores only the state number; the forced flag, argument 2, is visible in the log alone.
        fake(gva::SetPlayerState, 5, [] {
            store32(stack_arg32(0) + 568, stack_arg32(1));
            return stack_arg32(1);
        });
        fake(gva::SetPlayerHeading, 2, [] {
            store32(stack_arg32(0) + 320, stack_arg32(1));
            return 0u;
        });
        fake(gva::SetPlayerF520, 2, [] {
            store32(stack_arg32(0) + 520, stack_arg32(1));
            return 0u;
        });
        fake(gva::PickPairedStates, 1, [] { return 0u; });
        fake(gva::RandomBelow, 1, [this] { return draw; });
        // Float results are returned on the x87 stack, hence the fld; the 0 is only the integer
        // result. A step of 1.0 leaves the run speed of 2.0 as the distance moved.
        fake(gva::GetFrameStep, 0, [] {
            fld(1.0);
            return 0u;
        });
        // Hands the angle back unchanged, read just above the return address, so tests see the raw
        // value.
        fake(gva::WrapAngle, 1, [] {
            fld(loadf32(cpu.esp + 4));
            return 0u;
        });
        // A fixed angle, recognisable when it turns up in the field at 520.
        fake(gva::Vec3SignedAngle, 2, [] {
            fld(0.5);
            return 0u;
        });
    }
    // The states requested for player i in call order, counted since the last log.clear().
    std::vector<uint32_t> states_of(uint32_t i) const {
        std::vector<uint32_t> v;
        for (const Call& c : calls_of_fake(gva::SetPlayerState))
            if (c.arg[0] == player(i)) v.push_back(c.arg[1]);
        return v;
    }
    static std::vector<float> floats(GuestVa va, uint32_t n) {
        std::vector<float> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(loadf32(va + 4 * i));
        return v;
    }
    void all(GuestVa routine) {
        for (uint32_t i = 0; i < 22; ++i) call_guest_v(routine, {player(i)});
    }
};

// slot7 keeps its default here, so no record is the scorer and side 1, players 11 to 21, cheers.
TEST_F(AfterGoalTest, WithoutASlot7PlayerTheScoringSideCheers) {
    scoring_side = 1;
    store32(player(15) + 676, 0x8);   // sits the celebration out
    all(gva::AfterGoalScorerRun);
    for (uint32_t i = 11; i < 22; ++i) {
        EXPECT_EQ(states_of(i).size(), i == 15 ? 0u : 1u) << i;
        EXPECT_EQ(load32(player(i) + 680), i == 15 ? 0u : 1u) << i;
        EXPECT_EQ(load32(player(i) + 268 + 12), 0u) << i;   // nobody ran: no target w
    }
    // The other side walks back: its walking state and the start position as target.
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(floats(player(i) + 268, 3), (std::vector<float>{100.0f + i, 0.0f, 200.0f + i})) << i;
        EXPECT_EQ(load32(player(i) + 680), 0u);
    }
    EXPECT_TRUE(calls_of_fake(gva::PickPairedStates).empty());
}

TEST_F(AfterGoalTest, TheSlot7PlayerRunsToTheGoalLine) {
    struct Case {
        float ball_x, target_x;
    };
    // A ball at x 0 counts with the positive side: 10 and 0 both give -1800, and only -0.5 gives
    // 1800.
    for (const Case& c : {Case{10.0f, -1800.0f}, Case{0.0f, -1800.0f}, Case{-0.5f, 1800.0f}}) {
        log.clear();
        test_guest_clear(player(3) + 268, 16);
        // The previous round left bit 0x1 on the runner; it is cleared so that each round starts
        // from the same state.
        store32(player(3) + 680, 0);
        scoring_side = 0;
        slot7 = 3;
        storef32(kBall, c.ball_x);
        all(gva::AfterGoalScorerRun);
        SCOPED_TRACE(c.ball_x);
        // The fourth float, 1.0, marks a target that was run to; it stays 0 when nobody runs.
        EXPECT_EQ(floats(player(3) + 268, 4), (std::vector<float>{c.target_x, 0, 0, 1.0f}));
        // Run, paired states, run again: two target angles; bit 0x1 after.
        EXPECT_EQ(calls_of_fake(gva::PickPairedStates).size(), 1u);
        EXPECT_EQ(calls_of_fake(gva::PickPairedStates)[0].arg[0], player(3));
        uint32_t angles = 0;
        for (const Call& call : calls_of_fake(gva::SetPlayerF520)) angles += call.arg[0] == player(3);
        EXPECT_EQ(angles, 2u);
        // Player 3 stands at (4, 0, 0) and the target also has z 0, so the unit direction is plus
        // or minus 1 along x and the step is 1.0 x 2.0.
        EXPECT_EQ(load32(player(3) + 680), 1u);
        // The step: the unit direction times frame step x run speed; the heading along it.
        EXPECT_NEAR(loadf32(player(3) + 284), c.target_x > 0 ? 2.0f : -2.0f, 1e-3f);
        // Team-mates cheer; the other side walks back.
        EXPECT_EQ(states_of(4).size(), 1u);
        // Player 14 is the fourth of its side, and entry 14 % 11 = 3 of the walking states is 283.
        EXPECT_EQ(states_of(14), (std::vector<uint32_t>{283}));
    }
}

TEST_F(AfterGoalTest, CheerStatesAndWalkStatesByTable) {
    // The draws sit on the band edges: above 70 gives 292, 41 to 70 gives 293, 21 to 40 gives 294,
    // and 20 or less gives 295.
    const std::pair<uint32_t, uint32_t> cheers[] = {{71, 292}, {70, 293}, {41, 293}, {40, 294},
                                                     {21, 294}, {20, 295}, {0, 295}};
    for (const auto& [r, state] : cheers) {
        draw = r;
        call_guest_v(gva::PickCheerState, {player(2)});
        EXPECT_EQ(load32(player(2) + 568), state) << r;
        EXPECT_EQ(calls_of_fake(gva::SetPlayerState).back().arg[2], 1u);   // forced
    }
    // One state per place in the side, so players 2 and 13 share an entry.
    const uint32_t walk[11] = {283, 284, 284, 283, 283, 284, 284, 283, 283, 284, 284};
    for (uint32_t i = 0; i < 22; ++i) {
        call_guest_v(gva::SetWalkBackState, {player(i)});
        EXPECT_EQ(load32(player(i) + 568), walk[i % 11]) << i;
        EXPECT_EQ(calls_of_fake(gva::SetPlayerState).back().arg[2], 0u);
    }
}

TEST_F(AfterGoalTest, LineUpSpotsBySideAndMode) {
    struct Case {
        uint32_t own, mode, side_scored;
        float x, z;
    };
    // Mode 5 indexes the 0x28D128 table by place within the side: player 12 is entry 1, giving 501
    // and 601, and both change sign when its own side scored. Modes 1 and 4 take the 0x28CF18
    // table by full player number, 312 and 412, with no mirroring in these cases.
    const Case cases[] = {
        {11, 5, 0, 511, 611}, {12, 5, 0, 501, 601}, {21, 5, 0, 510, 610},
        {12, 5, 1, -501, -601}, {12, 1, 1, 312, 412}, {12, 4, 0, 312, 412},
    };
    for (const Case& c : cases) {
        scoring_side = c.side_scored;
        store32(player(c.own) + 680, 0);
        call_guest_v(gva::MoveToLineUpPosition, {player(c.own), c.mode});
        EXPECT_EQ(floats(player(c.own) + 268, 3), (std::vector<float>{c.x, 0.0f, c.z})) << c.own << " " << c.mode;
    }
}

TEST_F(AfterGoalTest, ArrivalAtTheRadiusAndTheMissingAngle) {
    // Player 6 on its start spot: distance 0 (exact through the title's square root). A radius of
    // 0 is not reached, the smallest float above it is.
    for (const auto& [r, arrives] : {std::pair{0.0f, false}, std::pair{std::nextafter(0.0f, 1.0f), true}}) {
        // The comparison is strict: distance 0 is not below radius 0, but it is below the smallest
        // positive float.
        storef32(0x232414, r);
        const float dz = 0.0f;
        log.clear();
        // 106 and 206 are entry 6 of the start spots, so the distance is exactly 0.
        storef32(player(6) + 236, 106.0f);
        storef32(player(6) + 240, 0.0f);
        storef32(player(6) + 244, 206.0f + dz);
        // Zeroed so that the -90 checked below must come from this call.
        store32(player(6) + 320, 0);
        call_guest_v(gva::WalkBackToSetupPosition, {player(6)});
        EXPECT_EQ(states_of(6), arrives ? std::vector<uint32_t>{16} : std::vector<uint32_t>{284}) << r;
        if (arrives) {
            EXPECT_EQ(loadf32(player(6) + 320), -90.0f);
            // Every call while bit 0x1 is clear stands the player again, forced.
            call_guest_v(gva::WalkBackToSetupPosition, {player(6)});
            EXPECT_EQ(states_of(6), (std::vector<uint32_t>{16, 16}));
            EXPECT_EQ(calls_of_fake(gva::SetPlayerState).back().arg[2], 1u);
            // With bit 0x1 set, an arrived player gets no further state, so the count stays at 2.
            store32(player(6) + 680, 1);
            call_guest_v(gva::WalkBackToSetupPosition, {player(6)});
            EXPECT_EQ(states_of(6).size(), 2u);
            store32(player(6) + 680, 0);
        }
    }
    // A position zero within 0.0001: the angle is -999.
    for (uint32_t i = 0; i < 3; ++i) storef32(player(7) + 236 + 4 * i, 0.00005f);
    call_guest_v(gva::WalkBackToSetupPosition, {player(7)});
    EXPECT_EQ(loadf32(player(7) + 520), -999.0f);
    // One component above the threshold is enough for a real angle, here the 0.5 of the faked
    // Vec3SignedAngle.
    storef32(player(7) + 236, 0.5f);
    call_guest_v(gva::WalkBackToSetupPosition, {player(7)});
    EXPECT_EQ(loadf32(player(7) + 520), 0.5f);
}
TEST_F(AfterGoalTest, PosesAndLineUps) {
    scoring_side = 0;
    slot7 = 2;
    const std::pair<GuestVa, uint32_t> poses[] = {{gva::AfterGoalScorerPoseA, 297}, {gva::AfterGoalScorerPoseB, 298}};
    for (const auto& [routine, pose] : poses) {
        log.clear();
        // The first pose leaves bit 0x1 on player 2, so the flags are cleared before the second
        // routine runs.
        for (uint32_t i = 0; i < 22; ++i) store32(player(i) + 680, 0);
        all(routine);
        EXPECT_EQ(states_of(2), (std::vector<uint32_t>{pose}));
        EXPECT_EQ(load32(player(2) + 680), 1u);
        EXPECT_EQ(states_of(5).size(), 1u);      // a team-mate cheers ...
        // Unlike AfterGoalScorerRun, which sets bit 0x1 on those who cheer.
        EXPECT_EQ(load32(player(5) + 680), 0u);  // ... without the bit
        EXPECT_EQ(states_of(13), (std::vector<uint32_t>{284}));
        EXPECT_TRUE(calls_of_fake(gva::PickPairedStates).empty());
    }
    // Line-ups: paired states only while neither bit 0x100000 nor 0x1 is set; the other side's
    // walking state once, with bit 0x1.
    log.clear();
    for (uint32_t i = 0; i < 22; ++i) store32(player(i) + 680, 0);
    store32(player(1) + 680, 0x100000);
    all(gva::AfterGoalLineUpB);
    std::set<uint32_t> paired;
    // Turns record addresses back into player numbers; the set ignores repeated calls for one
    // player.
    for (const Call& c : calls_of_fake(gva::PickPairedStates)) paired.insert((c.arg[0] - kPlayers) / 800);
    EXPECT_EQ(paired, (std::set<uint32_t>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Line-up B takes its spots from the 0x28D128 table and A, further down, from 0x28CF18: entry
    // 4 is 504 or 304.
    EXPECT_EQ(floats(player(4) + 268, 3), (std::vector<float>{504.0f, 0.0f, 604.0f}));
    EXPECT_EQ(load32(player(15) + 680), 1u);
    // The log is not cleared before the second line-up, so the check compares against this count.
    const size_t walks = states_of(15).size();
    all(gva::AfterGoalLineUpA);
    EXPECT_EQ(states_of(15).size(), walks + 1);   // the walk back's own state, not the line-up's
    EXPECT_EQ(floats(player(4) + 268, 3), (std::vector<float>{304.0f, 0.0f, 404.0f}));
}
}  // namespace
