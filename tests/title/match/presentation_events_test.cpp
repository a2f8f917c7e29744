// The presentation animation events: cues, pad shakes, picture cuts, fades, the camera's and the
// replay's words, the object set-up's item and player states.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/events/events_names.h"
#include "title/effects/marker_names.h"
#include "title/state/replay_names.h"

using namespace match_test;
using namespace player_record;

// Runs the handlers of the presentation events and checks which calls they make, in which order
// and with which arguments, and which camera words they store. The fixture replaces the routines
// they reach with recording fakes and answers the two flow words and the rate from its own
// members, so a test steers a handler by setting word_h, word_e or rate before run_event.
// Assertions mostly go through effects(), which drops those three queries from the log. Tests that
// loop over cases clear the log before each run.
GUEST_EXTERN(GetFlowWordE, 0x0E9CA7)
GUEST_EXTERN(SetShownItemIndex, 0x12FA7B)

namespace {
constexpr GuestVa kCameraWord918 = 0x33F918, kCameraWord91C = 0x33F91C, kCameraWord924 = 0x33F924;

class PresentationEventTest : public AnimEventTest {
protected:
    void SetUp() override {
        AnimEventTest::SetUp();
        // The three answers are read from the members at call time, so a test can change them
        // between two events without installing the fakes again.
        calls.fake(gva::GetFlowWordH, 0, [this](const GuestCall&) { return word_h; });
        calls.fake(gva::GetFlowWordE, 0, [this](const GuestCall&) { return word_e; });
        calls.fake_f(gva::RateScaleInverse, 0, [this](const GuestCall&) { return static_cast<double>(rate); });
        for (GuestVa va : {gva::FadeSetColor, gva::FadeSetTargetColor, gva::FadeSetDuration, gva::FadeSetKind,
                           gva::FadeSetActive, gva::PlayEventCue, gva::SetMarkersWord10, gva::ReplaySetSpeed,
                           gva::SetShownItemIndex, gva::RumbleForPlayerFixed, gva::PickChannel2State})
            calls.fake(va, 1);
        calls.fake(gva::SkipNextPresent, 0);
        calls.fake(gva::ReplayRequest, 2);
        calls.fake(gva::RumbleForPlayer, 2);
        calls.fake(gva::SetPlayerState, 5);
        // A filler that no test here expects a handler to store, so a camera word that was left
        // alone can be told from one that was written.
        for (GuestVa w : {kCameraWord918, kCameraWord91C, kCameraWord924}) store32(w, 0xC0C0C0C0);
    }
    // The calls other than the word getters and the rate.
    std::vector<GuestCall> effects() const {
        // Keeps the order of the log. How often or when a handler asks for the flow words or the
        // rate is therefore not pinned by tests that use this list.
        std::vector<GuestCall> out;
        for (const GuestCall& c : calls.calls())
            if (c.va != gva::GetFlowWordH && c.va != gva::GetFlowWordE && c.va != gva::RateScaleInverse) out.push_back(c);
        return out;
    }
    std::vector<GuestVa> effect_order() const {
        std::vector<GuestVa> out;
        for (const GuestCall& c : effects()) out.push_back(c.va);
        return out;
    }
    uint32_t word_h = 0, word_e = 0;
    float rate = 1.0f;
};
}  // namespace

TEST_F(PresentationEventTest, WordHHoldsTheCutsFadesAndReplayOff) {
    word_h = 1;
    // Modes 1 to 3 matter to event 212, which would otherwise cut, fade or set the camera words;
    // with word H at 1 even those stores are held back.
    for (GuestVa h : {gva::OnAnimEvent210, gva::OnAnimEvent212, gva::OnAnimEvent213})
        for (uint32_t mode : {1u, 2u, 3u}) EXPECT_EQ(run_event(h, {mode, 20}), 0u);
    EXPECT_TRUE(effects().empty());
    for (GuestVa w : {kCameraWord918, kCameraWord91C, kCameraWord924}) EXPECT_EQ(load32(w), 0xC0C0C0C0u);
}

TEST_F(PresentationEventTest, Event210AsksForTheReplayMarksThePlayerAndShakesHisPad) {
    rate = 1.2f;
    run_event(gva::OnAnimEvent210, {6, 7});  // 7 x 1.2 = 8.4
    EXPECT_EQ(effect_order(), (std::vector<GuestVa>{gva::ReplayRequest, gva::RumbleForPlayerFixed}));
    // The first parameter passes unscaled, while the frame count 8.4 is cut to 8.
    EXPECT_EQ(calls.of(gva::ReplayRequest)[0].words, (std::vector<uint32_t>{6, 8}));
    // The camera word takes the player's index, whereas the pad shake below takes the address of
    // his record.
    EXPECT_EQ(load32(kCameraWord924), kEventOwner);
    EXPECT_EQ(calls.of(gva::RumbleForPlayerFixed)[0].word(0), owner());
}

TEST_F(PresentationEventTest, FrameCountsAreTruncatedTowardZero) {
    struct Case {
        int32_t frames;
        float rate;
        int32_t expected;
    };
    // -5 x 0.5 = -2.5 must give -2; rounding down would give -3. The case also shows that the
    // parameter is read as signed. At rate 1.0 the count 3 passes unchanged.
    for (const Case c : {Case{7, 1.2f, 8}, Case{-5, 0.5f, -2}, Case{3, 1.0f, 3}}) {
        calls.clear();
        rate = c.rate;
        run_event(gva::OnAnimEvent213, {static_cast<uint32_t>(c.frames)});
        EXPECT_EQ(effect_order(), (std::vector<GuestVa>{gva::SetMarkersWord10, gva::ReplaySetSpeed}));
        EXPECT_EQ(calls.of(gva::SetMarkersWord10)[0].word(0), 0u);
        EXPECT_EQ(static_cast<int32_t>(calls.of(gva::ReplaySetSpeed)[0].word(0)), c.expected) << c.frames;
    }
}

TEST_F(PresentationEventTest, Event212CutsFadesOrOnlySetsTheCamera) {
    struct Case {
        uint32_t mode;
        std::vector<GuestVa> order;
        std::vector<uint32_t> args;
    };
    // Mode 1 sets a colour and skips a present, mode 2 sets up a fade in four calls, and mode 3
    // makes no call at all. The third column holds the first argument of each call in turn.
    const Case cases[] = {
        {1, {gva::FadeSetColor, gva::SkipNextPresent}, {0xE6FFFFFF}},
        {2, {gva::FadeSetTargetColor, gva::FadeSetDuration, gva::FadeSetKind, gva::FadeSetActive}, {0xCDAAAA00, 45, 2, 1}},
        {3, {}, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        run_event(gva::OnAnimEvent212, {c.mode, 0x77});
        EXPECT_EQ(effect_order(), c.order) << c.mode;
        std::vector<uint32_t> args;
        // SkipNextPresent is faked with no arguments, so it has no word to read.
        for (const GuestCall& k : effects())
            if (k.va != gva::SkipNextPresent) args.push_back(k.word(0));
        EXPECT_EQ(args, c.args);
        // Both camera words are stored in all three modes: the mode itself in one, the second
        // parameter in the other.
        EXPECT_EQ(load32(kCameraWord91C), c.mode);
        EXPECT_EQ(load32(kCameraWord918), 0x77u);
    }
}

TEST_F(PresentationEventTest, TheOneCallEvents) {
    run_event(gva::OnAnimEvent198, {44});
    run_event(gva::OnAnimEvent209, {10});
    run_event(gva::OnAnimEvent216);
    run_event(gva::OnAnimEvent217, {31});
    // The log is not cleared between the four events, so a size of four together with the order
    // below proves one call for each.
    const auto e = effects();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].va, gva::PlayEventCue);
    EXPECT_EQ(e[0].words, (std::vector<uint32_t>{44}));
    EXPECT_EQ(e[1].va, gva::RumbleForPlayer);
    EXPECT_EQ(e[1].words, (std::vector<uint32_t>{owner(), 10}));
    EXPECT_EQ(e[2].va, gva::PickChannel2State);
    EXPECT_EQ(e[2].words, (std::vector<uint32_t>{owner()}));
    EXPECT_EQ(e[3].va, gva::SetPlayerState);
    // Of the five arguments, 31 is the event's parameter; 1, 0 and 2 are supplied by the handler.
    EXPECT_EQ(e[3].words, (std::vector<uint32_t>{owner(), 31, 1, 0, 2}));
}

TEST_F(PresentationEventTest, Event198NeedsNoRecord) {
    calls.forbid(gva::ObjGetSub184, "ObjGetSub184");
    // With no owner set, the cue must still play, and without the handler asking for the record
    // through ObjGetSub184.
    own(0);
    run_event(gva::OnAnimEvent198, {5});
    EXPECT_EQ(calls.count(gva::PlayEventCue), 1u);
}

TEST_F(PresentationEventTest, Event211CuesOnlyTheBallOwner) {
    struct Case {
        uint32_t owner_slot;
        int32_t word632;
        std::vector<uint32_t> cues;
    };
    // Slot 0 names the ball owner. If that is the event's player, word 632 picks the cue: 1 gives
    // 15, while 0 and -3 give 6, so the test is signed above zero and not merely nonzero. Another
    // player or none in the slot gives no cue.
    for (const Case& c : {Case{kEventOwner, 1, {15}}, Case{kEventOwner, 0, {6}}, Case{kEventOwner, -3, {6}},
                          Case{4, 1, {}}, Case{kNoPlayer, 1, {}}}) {
        calls.clear();
        set_slot(0, c.owner_slot);
        store32(owner() + 632, static_cast<uint32_t>(c.word632));
        run_event(gva::OnAnimEvent211);
        std::vector<uint32_t> cues;
        for (const GuestCall& k : calls.of(gva::PlayEventCue)) cues.push_back(k.word(0));
        EXPECT_EQ(cues, c.cues) << c.owner_slot << " " << c.word632;
    }
}

TEST_F(PresentationEventTest, Event219ChoosesTheItemByFlowWordE) {
    struct Case {
        uint32_t p0, e, item;
    };
    // A parameter of 0 gives item 0 whatever the flow word. With a nonzero one, flow word 0 gives
    // item 1, 1 gives item 2, and 2 falls back to item 0; the 9 shows that the parameter's size
    // does not matter.
    for (const Case c : {Case{0, 0, 0}, Case{0, 1, 0}, Case{1, 0, 1}, Case{9, 1, 2}, Case{1, 2, 0}}) {
        calls.clear();
        word_e = c.e;
        run_event(gva::OnAnimEvent219, {c.p0});
        ASSERT_EQ(calls.count(gva::SetShownItemIndex), 1u);
        EXPECT_EQ(calls.of(gva::SetShownItemIndex)[0].word(0), c.item) << c.p0 << " " << c.e;
    }
}
