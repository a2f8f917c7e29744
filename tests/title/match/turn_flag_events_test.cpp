// The turn, flag and player-word animation events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/events/events_names.h"

using namespace match_test;
using namespace player_record;

namespace {
constexpr GuestVa kModelFlags = kEventModel + 28, kFirstChannelAnim = kEventController + 32;

class TurnFlagEventTest : public AnimEventTest {
protected:
    void SetUp() override {
        AnimEventTest::SetUp();
        guest_store<float>(0x231F90, 2.0f);  // the counter-turn's factor
        calls.fake(gva::ModelTurnRoot, 2);
        // The lambda reads game_state when the handler calls, so a test can change the state
        // between events without faking again.
        calls.fake(gva::GetGameState, 0, [this](const GuestCall&) { return game_state; });
    }
    uint32_t game_state = 0;
};
}  // namespace

// Both headings come from the alt heading: 1.0 + 0.25 gives 1.25 in each, and the old 9.0 is
// overwritten, not added to. The model gets -0.25 x 2 = -0.5.
TEST_F(TurnFlagEventTest, Event175TurnsBothHeadingsAndTheModelTheOtherWay) {
    const GuestVa p = owner();
    for (float p0 : {0.25f, 0.0f}) {
        calls.clear();
        guest_store<float>(p + kAltHeading, 1.0f);
        guest_store<float>(p + kHeading, 9.0f);
        EXPECT_EQ(run_event(gva::OnAnimEvent175, {fw(p0)}), 0u);
        EXPECT_EQ(f(p + kAltHeading), 1.0f + p0);
        EXPECT_EQ(f(p + kHeading), 1.0f + p0);
        const auto turns = calls.of(gva::ModelTurnRoot);
        ASSERT_EQ(turns.size(), 1u) << p0;
        EXPECT_EQ(turns[0].word(0), kEventModel);
        // Compared as a word: for a turn of 0 the call must still come and carry -0.0, whose sign
        // bit is set.
        EXPECT_EQ(turns[0].word(1), fw(-p0 * 2.0f));
    }
}

TEST_F(TurnFlagEventTest, ModelBitsNeedTheFirstChannelsAnimation) {
    // Event 172 sets bit 0 in state 0 but not in state 4; event 173 sets bit 1 in both. An
    // animation word of 0xFFFFFFFF leaves the flags as they were.
    struct Case {
        GuestVa handler;
        uint32_t state, anim, flags;
    };
    const Case cases[] = {
        {gva::OnAnimEvent172, 0, 5, 0x101},          {gva::OnAnimEvent172, 4, 5, 0x100},
        {gva::OnAnimEvent172, 0, 0xFFFFFFFF, 0x100}, {gva::OnAnimEvent173, 0, 5, 0x102},
        {gva::OnAnimEvent173, 4, 5, 0x102},          {gva::OnAnimEvent173, 4, 0xFFFFFFFF, 0x100},
    };
    for (const Case& c : cases) {
        // Reset for each case because the bits are added to what is there; 0x100 shows that other
        // bits survive.
        store32(kModelFlags, 0x100);
        store32(kFirstChannelAnim, c.anim);
        game_state = c.state;
        EXPECT_EQ(run_event(c.handler), 0u);
        EXPECT_EQ(load32(kModelFlags), c.flags) << std::hex << c.handler << " state " << c.state;
    }
}

TEST_F(TurnFlagEventTest, WordsTakeTheScriptsValues) {
    const GuestVa p = owner();
    run_event(gva::OnAnimEvent171, {0x7FC00001});  // a NaN pattern stays as it is
    // Read as a word because a NaN never equals itself as a float.
    EXPECT_EQ(load32(p + kStepLength), 0x7FC00001u);
    run_event(gva::OnAnimEvent178);
    EXPECT_EQ(load32(p + kStepLength), 0u);
    run_event(gva::OnAnimEvent183, {0xFFFFFFF6});
    EXPECT_EQ(load32(p + kFrameCount700), 0xFFFFFFF6u);
    run_event(gva::OnAnimEvent164);
    EXPECT_EQ(load32(p + kFlags2), 8u);
    store32(p + kFlags2, 0xFF);
    run_event(gva::OnAnimEvent165);
    EXPECT_EQ(load32(p + kFlags2), 0xF7u);
}

TEST_F(TurnFlagEventTest, Event177DividesTheStepLengthByASignedCount) {
    const GuestVa p = owner();
    put_vec(p + kStep, 3.0f, 4.0f, 0.0f);
    // The length of (3, 4, 0) is 5, taken from the guest's own routine so that the quotients can
    // be compared exactly.
    const float len = static_cast<float>(call_guest_f(gva::Vec3Length, {p + kStep}));
    for (int32_t n : {-2, 3}) {
        // A count of -2 gives -2.5; read as unsigned, the same word would be about 4.29 billion
        // and the quotient almost 0.
        run_event(gva::OnAnimEvent177, {static_cast<uint32_t>(n)});
        EXPECT_EQ(f(p + kStepLength), len / static_cast<float>(n)) << n;
    }
    // A count of 0 from a bad animation file gives 0.0, never an infinity.
    store32(p + kStepLength, 0x12345678);
    run_event(gva::OnAnimEvent177, {0});
    EXPECT_EQ(load32(p + kStepLength), 0u);
}

TEST_F(TurnFlagEventTest, TheTrackedPartCountdownStartsAndStops) {
    calls.fake(gva::ObjSetFlags2, 2);
    calls.fake(gva::ObjClearFlags2, 2);
    calls.fake(gva::SetPlayerField588, 2);
    calls.fake(gva::SetPlayerField592, 2);
    calls.fake(gva::SetPlayerTrackedPart, 3);
    const GuestVa p = owner();
    // The first two script values go to SetPlayerField588 and SetPlayerField592, the last two
    // together to SetPlayerTrackedPart; flag 16 is set before them.
    run_event(gva::OnAnimEvent181, {11, 22, 19, 44});
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::ObjSetFlags2, gva::SetPlayerField588, gva::SetPlayerField592,
                                                   gva::SetPlayerTrackedPart}));
    EXPECT_EQ(calls.calls()[0].words, (std::vector<uint32_t>{p, 16}));
    EXPECT_EQ(calls.calls()[1].words, (std::vector<uint32_t>{p, 11}));
    EXPECT_EQ(calls.calls()[2].words, (std::vector<uint32_t>{p, 22}));
    EXPECT_EQ(calls.calls()[3].words, (std::vector<uint32_t>{p, 19, 44}));
    calls.clear();
    run_event(gva::OnAnimEvent182);
    // Stopping clears flag 16 and passes 0 to SetPlayerField588, with no call to the other two
    // setters.
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::ObjClearFlags2, gva::SetPlayerField588}));
    EXPECT_EQ(calls.calls()[0].words, (std::vector<uint32_t>{p, 16}));
    EXPECT_EQ(calls.calls()[1].words, (std::vector<uint32_t>{p, 0}));
}

TEST_F(TurnFlagEventTest, TheEmptyEventsChangeNothing) {
    // A pattern instead of zeros, so that a handler clearing a word would show as well.
    fill_pattern(owner(), kPlayerBytes);
    const auto before = words(owner(), kPlayerBytes / 4);
    for (GuestVa handler : {gva::OnAnimEvent168, gva::OnAnimEvent169, gva::OnAnimEvent190})
        EXPECT_EQ(run_event(handler, {0x12345678}), 0u);
    EXPECT_EQ(words(owner(), kPlayerBytes / 4), before);
}

TEST_F(TurnFlagEventTest, Event190LooksUpNoRecord) {
    calls.forbid(gva::ObjGetSub184, "ObjGetSub184");
    // With the owner set to 0 the handler must still answer 0, and a call of the forbidden lookup
    // fails the test.
    own(0);
    EXPECT_EQ(run_event(gva::OnAnimEvent190, {7}), 0u);
}
