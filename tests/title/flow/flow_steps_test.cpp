// The match-flow steps as call sequences, the demonstration-match test, the flow's random draws
// from the scripted generator and the animation speed helpers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "tests/title/flow/flow_task_fixture.h"
#include "title/engine/random/random_names.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"
#include "title/match/logic/logic_names.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(FlowRandomReseed, 0x0EA9C5)
GUEST_EXTERN(FlowRandomBelow, 0x0EA9E2)
GUEST_EXTERN(GetAnimSpeedOrDefault, 0x0E9F56)
GUEST_EXTERN(ApplyAnimSpeed, 0x0E9F87)

namespace {
constexpr GuestVa kFlowPos = 0x2943D4, kBall = 0x33EF10, kPlayers = 0x34E350;
constexpr GuestVa kFlowWordH = 0x294410, kRandomSeed = 0x294408, kLastAnimSpeed = 0x368330;
constexpr GuestVa kFloorConstant = 0x2311D8, kDefaultConstant = 0x2311C8;

// Player records are 800 bytes apart, so player(3) is 0x34E350 + 2400 = 0x34ECB0. The faked
// GetPlayer uses the same formula, which lets expected arguments be written as player(n).
GuestVa player(uint32_t index) { return kPlayers + 800 * index; }

// One expected call: the routine and its leading arguments.
struct Expected {
    GuestVa va;
    std::vector<uint32_t> args;
};

// The lengths must match exactly, so an extra call fails as well as a missing one, and the early
// return on a mismatch keeps the loop inside both lists. Arguments beyond those listed are not
// compared; an empty list checks the routine alone.
void expect_calls(const CallLog& log, const std::vector<Expected>& expected) {
    ASSERT_EQ(log.calls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i << " to " << std::hex << expected[i].va);
        EXPECT_EQ(log.calls()[i].va, expected[i].va);
        for (size_t a = 0; a < expected[i].args.size(); ++a) EXPECT_EQ(log.calls()[i].arg[a], expected[i].args[a]) << a;
    }
}

class FlowStepsTest : public FlowTaskTest {
protected:
    // Kept apart from the inherited log, which also records the scheduler's system calls. Those
    // would upset the exact call counts in expect_calls.
    CallLog steps;  // the neighbours of the steps, recorded in order
    uint32_t state_b_word0 = 0;

    void fake_neighbours() {
        steps.fake(gva::GetBallState, kBall);
        steps.fake(gva::GetPlayer, [](const CallLog::Call& c) { return player(c.arg[0]); });
        // The flow markers below are multiples of this rate: 300 is six seconds at 50 frames per
        // second and 600 is twelve.
        steps.fake(gva::GetRefreshRate, 50);
        steps.fake(gva::StateBGetWord0, [this](const CallLog::Call&) { return state_b_word0; });
        for (const GuestVa va :
             {gva::SetMatchSituation, gva::SetMatchPeriod, gva::PlaySituationCues, gva::SetFlowMarker, gva::PlaceBallAtPoint,
              gva::PlaceBallOnPenaltySpot, gva::SetCameraViewsFocus, gva::SetUpFreeKickPositions,
              gva::SetUpPenaltyPositions, gva::SetUpShootoutPositions, gva::SetCameraShotDelay,
              gva::SetPendingCameraShot, gva::StateBReset, gva::StateBClear, gva::StateBSetMode})
            steps.fake(va);
    }
};

TEST_F(FlowStepsTest, AwardsSetTheirSituationMarkerPlacesAndCameraShot) {
    fake_neighbours();
    // The penalty takes this word as its argument for PlaceBallOnPenaltySpot, so the 1 stored here
    // is the 1 expected there.
    store32(player(3) + 688, 1);  // the side of player a
    const std::vector<Expected> reset_b = {{gva::StateBReset, {}}, {gva::StateBClear, {}}, {gva::StateBSetMode, {0}}};
    // Both awards end by reading word 0 of state B. The three reset calls follow only when it is
    // 0; with 1 the sequence stops at the read.
    for (const uint32_t word0 : {0u, 1u}) {
        SCOPED_TRACE(word0);
        state_b_word0 = word0;

        steps.clear();
        call_guest_v(gva::AwardFreeKick, {3, 17});
        // The order of lookups is part of the check: a free kick fetches player 17 before player
        // 3, a penalty the other way round.
        std::vector<Expected> free_kick = {
            {gva::GetBallState, {}},
            {gva::GetPlayer, {17}},
            {gva::GetPlayer, {3}},
            {gva::SetMatchSituation, {14}},
            {gva::PlaySituationCues, {4, 17}},
            {gva::GetRefreshRate, {}},
            {gva::SetFlowMarker, {300}},
            {gva::PlaceBallAtPoint, {kFlowPos}},
            {gva::SetCameraViewsFocus, {kBall}},
            {gva::SetUpFreeKickPositions, {player(3), player(17), kFlowPos}},
            {gva::SetCameraShotDelay, {0}},
            {gva::SetPendingCameraShot, {0x09D745}},
            {gva::StateBGetWord0, {}},
        };
        if (word0 == 0) free_kick.insert(free_kick.end(), reset_b.begin(), reset_b.end());
        expect_calls(steps, free_kick);

        steps.clear();
        call_guest_v(gva::AwardPenaltyKick, {3, 17});
        std::vector<Expected> penalty = {
            {gva::GetPlayer, {3}},
            {gva::GetPlayer, {17}},
            {gva::GetBallState, {}},
            {gva::SetMatchSituation, {15}},
            {gva::PlaySituationCues, {2, 17}},
            {gva::GetRefreshRate, {}},
            {gva::SetFlowMarker, {600}},
            {gva::PlaceBallOnPenaltySpot, {1}},
            {gva::SetCameraViewsFocus, {kBall}},
            {gva::SetUpPenaltyPositions, {player(3), player(17)}},
            {gva::SetCameraShotDelay, {0}},
            {gva::SetPendingCameraShot, {0x09D43F}},
            {gva::StateBGetWord0, {}},
        };
        if (word0 == 0) penalty.insert(penalty.end(), reset_b.begin(), reset_b.end());
        expect_calls(steps, penalty);
    }
}

// The shoot-out begins inside a task, which gives up the rest of its frame before the players
// are placed.
TEST_F(FlowStepsTest, ShootoutBeginsAcrossTwoFramesOfItsTask) {
    fake_neighbours();
    // The routine gives up its frame midway, so it is called through task_call, which works across
    // a task switch where the usual call helpers do not.
    create_task(8, [] { task_call(gva::BeginPenaltyShootout, {1}); });
    frame();
    expect_calls(steps, {{gva::SetMatchPeriod, {4}}, {gva::SetMatchSituation, {22}}});
    // Emptying the log between the frames makes the second list hold only what runs after the task
    // resumes.
    steps.clear();
    frame();
    expect_calls(steps, {
                            {gva::SetUpShootoutPositions, {}},
                            {gva::GetRefreshRate, {}},
                            {gva::SetFlowMarker, {600}},
                            {gva::SetCameraShotDelay, {0}},
                            {gva::SetPendingCameraShot, {0x09E31E}},
                        });
}

TEST_F(FlowStepsTest, DemoMatchEndsOnTimeAPressOrANewDevice) {
    uint32_t elapsed = 0, poll = 0;
    uint32_t masks[4] = {};
    CallLog demo;
    // The fakes read these locals by reference, so each row of the table changes the answers
    // without installing new fakes.
    demo.fake(gva::GetElapsedSinceMark, [&elapsed](const CallLog::Call&) { return elapsed; });
    demo.fake(gva::PadGetStateMask, [&masks](const CallLog::Call& c) { return masks[c.arg[0] & 3]; });
    demo.fake(gva::PollNewDevices, [&poll](const CallLog::Call&) { return poll; });
    // The limit is strict: 120000 ms goes on, 120001 ends the match. Time is tested first, so no
    // pad is asked once it has run out, and the pads stop at the first press: one on pad 1 means
    // two were asked.
    const struct {
        uint32_t flag_h, elapsed, masks[4], poll;
        uint32_t expected;
        unsigned pads_asked;
    } cases[] = {
        {0, 200000, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 1, 0, 0},
        {1, 120000, {0, 0, 0, 0}, 0, 0, 4},
        {1, 120001, {0, 0, 0, 0}, 0, 1, 0},
        {1, 0xFFFFFFFF, {0, 0, 0, 0}, 0, 1, 0},  // a mark in the future reads as long ago
        {1, 10, {0x3C00, 0x3C00, 0x3C00, 0x3C00}, 0, 0, 4},  // controls 10..13 do not count
        {1, 10, {0, 0x4000, 0x0001, 0}, 0, 1, 2},
        {1, 10, {0, 0, 0, 0x0200}, 0, 1, 4},
        {1, 10, {0, 0, 0, 0}, 0x10, 1, 4},
        {1, 120001, {0, 0, 0, 0}, 1, 1, 0},  // the poll runs even with the answer decided
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag_h << " " << c.elapsed << " " << c.poll);
        store32(kFlowWordH, c.flag_h);
        elapsed = c.elapsed;
        std::copy(std::begin(c.masks), std::end(c.masks), masks);
        poll = c.poll;
        demo.clear();
        EXPECT_EQ(call_guest(gva::DemoMatchShouldEnd, {}), c.expected);
        const std::vector<CallLog::Call> pads = demo.calls_of(gva::PadGetStateMask);
        ASSERT_EQ(pads.size(), c.pads_asked);
        for (uint32_t p = 0; p < pads.size(); ++p) {
            EXPECT_EQ(pads[p].arg[0], p);
            EXPECT_EQ(pads[p].arg[1], 2u);
        }
        // The flag is 0 or 1 in the table, so it doubles as the expected call count: with the flag
        // clear neither the clock nor the device poll is touched.
        EXPECT_EQ(demo.count(gva::PollNewDevices), c.flag_h);
        EXPECT_EQ(demo.count(gva::GetElapsedSinceMark), c.flag_h);
    }
}

TEST_F(FlowStepsTest, RandomDrawsComeFromTheEngineGenerator) {
    CallLog seed;
    seed.fake(gva::EngRandomSeed);
    store32(kRandomSeed, 0xC0FFEE);
    call_guest_v(gva::FlowRandomReseed, {});
    ASSERT_EQ(seed.count(gva::EngRandomSeed), 1u);
    EXPECT_EQ(seed.calls()[0].arg[0], 0xC0FFEEu);

    // Five calls use up four values. A limit of 0 returns without drawing, so 17 is left for
    // RandomBelow(5), which gives 2. The last draw is below its limit only when both are taken as
    // unsigned, and so comes back unchanged.
    randoms = {0x12345678, 0xFFFFFFFF, 17, 0x80000000};
    EXPECT_EQ(call_guest(gva::FlowRandomNext, {}), 0x12345678u);
    EXPECT_EQ(call_guest(gva::FlowRandomBelow, {10}), 5u);  // unsigned: 4294967295 % 10
    EXPECT_EQ(call_guest(gva::FlowRandomBelow, {0}), 0u);  // no draw, no division
    EXPECT_EQ(call_guest(gva::RandomBelow, {5}), 2u);       // one generator behind both
    EXPECT_EQ(call_guest(gva::FlowRandomBelow, {0x80000001}), 0x80000000u);
    EXPECT_TRUE(randoms.empty());
}

TEST_F(FlowStepsTest, AnimSpeedAboveTheFloorOrTheDefault) {
    storef32(kFloorConstant, 0.0f);
    storef32(kDefaultConstant, 1.0f);
    double speed = 0;
    ScopedFake get(gva::GetAnimSpeed, [&speed] {
        fld(speed);
        ret();
    });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The speed is rounded to float and kept before it is judged: 1e-50 is too small for a float,
    // becomes 0 and so gets the default. A rejected speed is still kept as it was, so -2 leaves -2
    // in memory while the answer is 1.
    const struct {
        double speed;
        float kept, answer;
    } cases[] = {{0.5, 0.5f, 0.5f}, {0.1, 0.1f, 0.1f}, {0.0, 0.0f, 1.0f}, {-2.0, -2.0f, 1.0f}, {1e-50, 0.0f, 1.0f}};
    // Both x87 precision settings must give the same results; 0.1, which has no exact binary form,
    // is the row that would show a difference.
    for (const uint16_t control : {kPcDouble, kPcSingle}) {
        cpu.x87_control = control;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.speed << " pc " << control);
            speed = c.speed;
            EXPECT_EQ(call_guest_f(gva::GetAnimSpeedOrDefault, {}), static_cast<double>(c.answer));
            EXPECT_EQ(loadf32(kLastAnimSpeed), c.kept);
        }
    }
    // NaN fails the comparison with the floor and so takes the default, yet the stored word still
    // holds the NaN.
    speed = nan;
    EXPECT_EQ(call_guest_f(gva::GetAnimSpeedOrDefault, {}), 1.0);
    EXPECT_TRUE(std::isnan(loadf32(kLastAnimSpeed)));

    CallLog set;
    set.fake(gva::SetAnimSpeed);
    call_guest_v(gva::ApplyAnimSpeed, {std::bit_cast<uint32_t>(0.75f)});
    ASSERT_EQ(set.count(gva::SetAnimSpeed), 1u);
    EXPECT_EQ(set.calls()[0].arg[0], std::bit_cast<uint32_t>(0.75f));
}

}  // namespace
