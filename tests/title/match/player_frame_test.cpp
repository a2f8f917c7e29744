// The per-frame player update: its calls in order for a pad-controlled and an uncontrolled player
// and outside open play; the side setting cycled by the previous frame's press; the routes of a
// player no pad drives; the timers, the timed flag and the taps; the speed boost and the three
// stamina rates; the mode handler through the title's table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

// kTimedFlag is a bit of the word at kFlags, while kBoost and kBusy are bits of the word at
// kFlags2; the tests below must store each in its own word.
constexpr uint32_t kTimedFlag = 0x40000000, kBoost = 0x1000, kBusy = 0x8;
// Byte offsets into the player's record, added straight to its guest address.
constexpr uint32_t kTimedCount = 548, kTapCount = 616, kTapFrames = 620, kSameFrames = 740;
// These are raw bits, since the recorded call words are compared as integers. The bases read as
// floats: kLoneDrain is about -0.333 a frame, kDrain is -0.5 and kRecover is 0.145, so the sign
// tells loss from gain.
constexpr uint32_t kLoneDrain = 0xBEAAAAAB, kDrain = 0xBF000000, kDrainScale = 0x3DCCCCCD, kRecover = 0x3E147AE1,
                   kRecoverScale = 0x3D4CCCCD;

// The order tests write out the first calls of an update themselves and append tail() for the
// rest. Tests that change a button, flag, mode or owner look at single calls instead, because such
// a change alters the sequence tail() describes.
class UpdatePlayerFrameTest : public PlayerFrameTest {
protected:
    GuestVa p() const { return player(kPlayer); }
    // kNoPlayer in the pad word is the one value PlayerIsControlled answers 0 for; pad 0 counts as
    // a controlling pad.
    void make_uncontrolled(GuestVa r) const { store32(r + kPad, kNoPlayer); }
    // The calls of the tail every update of open play makes for a player of the sides, from the
    // timers on, with neither button role pressed nor any flag set.
    static std::vector<GuestVa> tail(bool controlled) {
        // The update saves the old heading of +520 in +524 when it starts, so this first pair
        // compares last frame's heading with the one now in force. That is why the steps choosing
        // a heading must come before the tail.
        std::vector<GuestVa> v = {gva::GetPlayerF524, gva::PlayerF520Equals, gva::ObjTestFlags, gva::ObjTestFlags2,
                                  gva::PlayerIsControlled};
        // The test for a new tap of role 0, made for a player with a pad; the other kind has its
        // tap count zeroed without a button test.
        if (controlled) v.push_back(gva::PlayerButtonTestA);
        for (GuestVa va : {gva::IsPlayerField696Set, gva::GetMatchSituation, gva::PlayerButtonTestA,
                           gva::PlayerButtonTestB, gva::ObjTestFlags2, gva::GetSideTeamId, gva::PlayerIsControlled})
            v.push_back(va);
        // The stamina rate is chosen here. A player with a pad is asked for the held button and
        // then for the flag. One without a pad is first compared with the ball's owner, and as it
        // is not the owner in this sequence, neither question follows.
        if (controlled)
            v.insert(v.end(), {gva::PlayerButtonTestB, gva::ObjTestFlags});
        else
            v.push_back(gva::GetBallOwnerPlayer);
        // The handler is that of mode 0, so a test using this list must leave the record's mode
        // word at 0.
        v.insert(v.end(), {gva::TeamStatFactor2, gva::AddPlayerField544, gva::PlayerField544AtLeast, mode_handler(0)});
        return v;
    }
    // The one TeamStatFactor2 call of the frame.
    GuestCall stat_call() const {
        // A missing call fails the expectation and yields an empty GuestCall, so v[0] is not read
        // from an empty list. The caller's own checks then go on and fail too.
        const auto v = calls.of(gva::TeamStatFactor2);
        EXPECT_EQ(v.size(), 1u);
        return v.empty() ? GuestCall{} : v[0];
    }
};

TEST_F(UpdatePlayerFrameTest, PadControlledPlayerTakesThePadThenRunsEveryStep) {
    // The three states that count as open play; the test over all twelve states below relies on
    // the same set.
    for (uint32_t state : {7u, 8u, 10u}) {
        SCOPED_TRACE(state);
        game_state = state;
        // The call log grows from run to run, so it is emptied before each one whose order or
        // counts are compared.
        calls.clear();
        run(p());
        // Both closing button tests appear because no press was recorded the frame before: the
        // first code, 1024, does not match, so 2048 is tried as well.
        std::vector<GuestVa> want = {gva::GetGameState,        gva::GetMatchSituation,     gva::PlayerIsControlled,
                                     gva::PadGetButtonMask,    gva::SetPlayerPadWord744,   gva::PadGetRightStickAngle,
                                     gva::SetPlayerF532,       gva::IsPlayerField696Set,   gva::PadGetLeftStickAngle,
                                     gva::SetPlayerF520,       gva::PlayerButtonTestA,     gva::PlayerButtonTestA};
        for (GuestVa va : tail(true)) want.push_back(va);
        EXPECT_EQ(calls.order(), want);
        EXPECT_EQ(calls.of(gva::PadGetButtonMask)[0].word(0), kPadNumber);
        EXPECT_EQ(calls.of(gva::PlayerButtonTestA)[0].word(1), 1024u);
        EXPECT_EQ(calls.of(gva::PlayerButtonTestA)[1].word(1), 2048u);
        // Index 2 is the first button test of the tail, after the two for the side setting.
        EXPECT_EQ(calls.of(gva::PlayerButtonTestA)[2].word(1), kRole0Code);
        EXPECT_EQ(calls.of(mode_handler(0))[0].word(0), p());
    }
}

TEST_F(UpdatePlayerFrameTest, UncontrolledPlayerGoesToItsSideThenRunsEveryStepButThePad) {
    make_uncontrolled(p());
    run(p());
    std::vector<GuestVa> want = {gva::GetGameState, gva::GetMatchSituation, gva::PlayerIsControlled, gva::RunSideEntry};
    for (GuestVa va : tail(false)) want.push_back(va);
    EXPECT_EQ(calls.order(), want);
    // RunSideEntry takes the player's number, whereas the mode handler takes the address of the
    // record.
    EXPECT_EQ(calls.of(gva::RunSideEntry)[0].word(0), kPlayer);
}

TEST_F(UpdatePlayerFrameTest, EveryGameStateCopiesTheLastFrameOutsideOpenPlayOnlyThatAndTheHandler) {
    for (uint32_t state = 0; state < 12; ++state) {
        SCOPED_TRACE(state);
        game_state = state;
        // One player with a pad and one without, since the copies at the start of the update must
        // not depend on who drives the player.
        for (uint32_t i : {kPlayer, 5u}) {
            const GuestVa r = player(i);
            if (i == 5) make_uncontrolled(r);
            // Distinct values in each source word, so that a copy from the wrong word, or a step
            // that runs when it should not, shows up below.
            store32(r + kMarkD, fw(0.25f));
            store32(r + kMoveHeading, fw(-0.75f));
            store32(r + kPadHeld, 0x0300);
            store32(r + kPadPressed, 0x0400);
            store32(r + kSameFrames, 9);
            store32(r + kInputLock, 4);
            store32(r + kTapCount, 2);
            calls.clear();
            run(r);
            // Three copies are due in every state: +532 to +536, +520 to +524, and the held
            // buttons to the previous ones. They must be made before the pad is read, or the old
            // values would be lost.
            EXPECT_EQ(load32(r + kValueE), fw(0.25f));
            EXPECT_EQ(load32(r + kMarkB), fw(-0.75f));
            EXPECT_EQ(load32(r + kPadPrevious), 0x0300u);
            // In open play the later steps go on to change the words checked below, so it is
            // enough here that the stamina step was reached.
            if (state == 7 || state == 8 || state == 10) {
                EXPECT_GT(calls.count(gva::TeamStatFactor2), 0u);
                continue;
            }
            EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::GetGameState, gva::GetMatchSituation, mode_handler(0)}));
            // Outside open play the marks, the recorded press, the heading count, the countdown
            // and the taps all keep their values: time stands still for them.
            EXPECT_EQ(load32(r + kMarkD), fw(0.25f));
            EXPECT_EQ(load32(r + kPadPressed), 0x0400u);
            EXPECT_EQ(load32(r + kSameFrames), 9u);
            EXPECT_EQ(load32(r + kInputLock), 4u);
            EXPECT_EQ(load32(r + kTapCount), 2u);
        }
    }
}

TEST_F(UpdatePlayerFrameTest, SticksGoToTheirMarksTheFirstToMarkCDuringAHandOver) {
    // The heading starts at 0.5 and the left stick gives 2.25, a change, so the count of unchanged
    // frames must come out as 0.
    store32(p() + kMoveHeading, fw(0.5f));
    left_stick = 2.25f;
    right_stick = -1.0f;
    pad_mask = 0x8001;
    run(p());
    EXPECT_EQ(load32(p() + kPadHeld), 0x8001u);
    EXPECT_EQ(load32(p() + kMarkD), fw(-1.0f));
    EXPECT_EQ(load32(p() + kMoveHeading), fw(2.25f));
    EXPECT_EQ(load32(p() + kSameFrames), 0u);

    // During a hand-over the left stick's 1.0 goes to kMarkC and the heading keeps its 2.25. The
    // heading is then the same as in the frame before, so the count goes from 0 to 1.
    store32(p() + kHandOver, 1);
    store32(p() + kMarkC, fw(7.0f));
    left_stick = 1.0f;
    run(p());
    EXPECT_EQ(load32(p() + kMarkC), fw(1.0f));
    EXPECT_EQ(load32(p() + kMoveHeading), fw(2.25f));
    EXPECT_EQ(load32(p() + kSameFrames), 1u);
}

// The side setting moves by the press recorded in +752 in the frame before, even when the button
// is up by now; +1 wins when both codes were pressed.
TEST_F(UpdatePlayerFrameTest, ThePreviousFramesPressCyclesTheSideSetting) {
    struct Case {
        uint32_t pressed, before;
        int32_t after;  // -1: the setting is not set
    };
    // The setting wraps within 0 to 3: 1024 takes 3 to 0, and 2048 takes 0 to 3. With both codes,
    // 3072, the step is +1, so 1 gives 2. Other codes, such as 4096, cause no call at all.
    const Case cases[] = {{1024, 0, 1}, {1024, 3, 0},  {2048, 2, 1},  {2048, 0, 3},
                          {3072, 1, 2}, {3072, 3, 0}, {0, 2, -1},    {4096, 2, -1}};
    // Players 0 to 10 belong to side 0 and the rest to side 1, so player 14 shows that the side
    // comes from the player and is not fixed.
    for (uint32_t i : {kPlayer, 14u}) {
        const uint32_t side = i < 11 ? 0 : 1;
        store32(player(i) + kPad, kPadNumber);
        store32(player(i) + kActive, 1);
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "player " << i << " pressed " << k.pressed << " from " << k.before);
            side_setting[side] = k.before;
            // Nothing is held before or during this frame, so the recorded press alone can cause
            // the change.
            store32(player(i) + kPadHeld, 0);
            store32(player(i) + kPadPressed, k.pressed);
            pad_mask = 0;
            calls.clear();
            run(player(i));
            const auto set = calls.of(gva::SetSideFormation);
            ASSERT_EQ(set.size(), k.after < 0 ? 0u : 1u);
            if (k.after >= 0) {
                EXPECT_EQ(set[0].word(0), side);
                EXPECT_EQ(set[0].word(1), static_cast<uint32_t>(k.after));
            }
            // The press word is worked out anew after it has been used, so one press moves the
            // setting a single step.
            EXPECT_EQ(load32(player(i) + kPadPressed), 0u);
        }
    }
}

TEST_F(UpdatePlayerFrameTest, AChangedSettingIsShownWhileTheScreenAsksElseItsEffectStopped) {
    struct Case {
        uint8_t shown;
        uint32_t effect;
        unsigned starts, stops;
    };
    // With the byte set, the effect is started. With it clear, a live effect is stopped, and an
    // effect of 0 leaves nothing to stop although its validity is still asked.
    for (const Case& k : {Case{1, 0x4000, 1, 0}, Case{0, 0x4000, 0, 1}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << int(k.shown) << " " << k.effect);
        store8(0x34E120, k.shown);
        effect = k.effect;
        // Stored again for each case, because the run before replaced the recorded press.
        store32(p() + kPadPressed, 1024);
        calls.clear();
        run(p());
        ASSERT_EQ(calls.count(gva::StartSideEffect), k.starts);
        ASSERT_EQ(calls.count(gva::StopEffect), k.stops);
        EXPECT_EQ(calls.count(gva::IsValidEffectId), k.shown ? 0u : 1u);
        if (k.starts) {
            EXPECT_EQ(calls.of(gva::StartSideEffect)[0].word(0), 0u);
        }
        if (k.stops) {
            EXPECT_EQ(calls.of(gva::StopEffect)[0].word(0), k.effect);
        }
        if (!k.shown) {
            EXPECT_EQ(calls.of(gva::IsValidEffectId)[0].word(0), 121u);
        }
    }
}

TEST_F(UpdatePlayerFrameTest, UncontrolledPlayersByActiveWordAndSide) {
    struct Case {
        uint32_t active;
        int32_t side;
        GuestVa routine;  // 0: none
    };
    // Active word 0 goes to the situation action and 256 to the extra player's update, on either
    // side. Other values, here 1 and 7, go to the side entry, but for sides 0 and 1 alone: with
    // side 2 or -1 no routine is called.
    const Case cases[] = {{0, 0, gva::RunSituationAction},   {0, 1, gva::RunSituationAction},
                          {256, 0, gva::UpdateExtraPlayer},  {256, 1, gva::UpdateExtraPlayer},
                          {1, 0, gva::RunSideEntry},         {7, 1, gva::RunSideEntry},
                          {1, 2, 0},                         {1, -1, 0}};
    make_uncontrolled(p());
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.active << " side " << k.side);
        store32(p() + kActive, k.active);
        store32(p() + kSide, static_cast<uint32_t>(k.side));
        calls.clear();
        run(p());
        // All three routines are counted for each case, so a player sent down two routes fails as
        // well.
        for (GuestVa va : {gva::RunSituationAction, gva::UpdateExtraPlayer, gva::RunSideEntry})
            EXPECT_EQ(calls.count(va), va == k.routine ? 1u : 0u);
        if (k.routine != 0) {
            EXPECT_EQ(calls.of(k.routine)[0].word(0), k.routine == gva::RunSideEntry ? kPlayer : p());
        }
    }
}

TEST_F(UpdatePlayerFrameTest, TheExtraRecordTakesTheSecondRouteAndNoStaminaStep) {
    // The players of the two sides are numbered 0 to 21, so 22 marks a record outside them, and
    // the stamina steps are skipped for it.
    store32(kExtra + kOwnIndex, 22);
    store32(kExtra + kActive, 256);
    store32(kExtra + kMode, 3);
    run(kExtra);
    EXPECT_EQ(calls.count(gva::UpdateExtraPlayer), 1u);
    EXPECT_EQ(calls.of(gva::UpdateExtraPlayer)[0].word(0), kExtra);
    for (GuestVa va : {gva::RunSituationAction, gva::RunSideEntry, gva::PadGetButtonMask, gva::GetSideTeamId,
                       gva::TeamStatFactor2, gva::AddPlayerField544, gva::PlayerField544AtLeast})
        EXPECT_EQ(calls.count(va), 0u);
    EXPECT_EQ(calls.count(mode_handler(3)), 1u);
}

TEST_F(UpdatePlayerFrameTest, UnchangedHeadingFramesCountAndRestartOnAChange) {
    // Without a pad no stick writes the heading, so it stays at 0.5 and the count rises by one a
    // frame.
    make_uncontrolled(p());
    store32(p() + kMoveHeading, fw(0.5f));
    for (uint32_t n = 1; n <= 3; ++n) {
        run(p());
        EXPECT_EQ(load32(p() + kSameFrames), n);
    }
    EXPECT_EQ(load32(p() + kMoveHeading), fw(0.5f));
    // The new heading is written from inside the update, after the old one was saved and before
    // the two are compared. Storing it before run() would change both sides of the comparison and
    // the count would go on.
    calls.fake(gva::RunSideEntry, 1, [](const GuestCall& c) {
        store32(c.word(0) == kPlayer ? player(kPlayer) + kMoveHeading : 0, fw(0.75f));
        return 0u;
    });
    run(p());
    EXPECT_EQ(load32(p() + kSameFrames), 0u);
}

TEST_F(UpdatePlayerFrameTest, CountdownsStopAtZero) {
    const uint32_t words[3] = {700, kInputLock, 732};
    for (uint32_t w : words) store32(p() + w, 2);
    run(p());
    for (uint32_t w : words) EXPECT_EQ(load32(p() + w), 1u) << w;
    // From 1 the first of these runs reaches 0, and the second must leave 0 there instead of
    // wrapping to 0xFFFFFFFF.
    run(p());
    run(p());
    for (uint32_t w : words) EXPECT_EQ(load32(p() + w), 0u) << w;
    // The words are taken as signed: a negative count is neither lowered nor brought up to 0.
    for (uint32_t w : words) store32(p() + w, static_cast<uint32_t>(-3));
    run(p());
    for (uint32_t w : words) EXPECT_EQ(load32(p() + w), static_cast<uint32_t>(-3)) << w;
}

TEST_F(UpdatePlayerFrameTest, TheTimedFlagRunsOutIntoMoveModeOne) {
    struct Case {
        bool flag, busy;
        int32_t count, count_after;
        bool flag_after;
        uint32_t mode_after;
    };
    // A count of 1 falls to 0 and the flag ends in that same frame, with the steer mode set to 1.
    // A count already at 0 or below ends the flag without being lowered. The busy bit halts both
    // count and flag, and without the flag the count stands still.
    const Case cases[] = {{true, false, 2, 1, true, 3},  {true, false, 1, 0, false, 1}, {true, false, 0, 0, false, 1},
                          {true, false, -2, -2, false, 1}, {true, true, 1, 1, true, 3},  {false, false, 1, 1, false, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.flag << k.busy << " " << k.count);
        // The extra bit 0x2 must survive, which shows that ending the timed flag clears that one
        // bit and not the whole word.
        store32(p() + kFlags, k.flag ? kTimedFlag | 0x2 : 0x2);
        store32(p() + kFlags2, k.busy ? kBusy : 0);
        store32(p() + kTimedCount, static_cast<uint32_t>(k.count));
        store32(p() + kSteerMode, 3);
        run(p());
        EXPECT_EQ(static_cast<int32_t>(load32(p() + kTimedCount)), k.count_after);
        EXPECT_EQ(load32(p() + kFlags), k.flag_after ? kTimedFlag | 0x2 : 0x2u);
        EXPECT_EQ(load32(p() + kSteerMode), k.mode_after);
    }
}

TEST_F(UpdatePlayerFrameTest, TapsCountWithin26FramesAndAreZeroForABusyOrUncontrolledPlayer) {
    struct Case {
        bool press, busy, controlled;
        uint32_t frames_before, count_after, frames_after;
    };
    // Each case starts from 4 taps. A press with 25 frames on the counter makes 5, while one with
    // 26 starts again at 1; both reset the frames to 0. Without a press the frames go from 26 to
    // 27. A busy or uncontrolled player loses its taps, but its frame counter stays at 3.
    const Case cases[] = {{true, false, true, 0, 5, 0},     {true, false, true, 25, 5, 0},
                          {true, false, true, 26, 1, 0},    {true, false, true, 400, 1, 0},
                          {false, false, true, 26, 4, 27},  {true, true, true, 3, 0, 3},
                          {false, false, false, 3, 0, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.press << k.busy << k.controlled << " " << k.frames_before);
        store32(p() + kPad, k.controlled ? kPadNumber : kNoPlayer);
        store32(p() + kFlags2, k.busy ? kBusy : 0);
        store32(p() + kTapCount, 4);
        store32(p() + kTapFrames, k.frames_before);
        // With no button held from before, the mask below counts as a new press.
        store32(p() + kPadHeld, 0);
        pad_mask = k.press ? kRole0Code : 0;
        run(p());
        EXPECT_EQ(load32(p() + kTapCount), k.count_after);
        EXPECT_EQ(load32(p() + kTapFrames), k.frames_after);
    }
    // Held on: not a new tap.
    store32(p() + kPad, kPadNumber);
    store32(p() + kFlags2, 0);
    pad_mask = kRole0Code;
    // The last case left 0 taps and 3 frames, so the first run makes 1 tap and 0 frames. In the
    // second the button is merely still down: the tap count stays and the frames rise to 1.
    run(p());
    run(p());
    EXPECT_EQ(load32(p() + kTapCount), 1u);
    EXPECT_EQ(load32(p() + kTapFrames), 1u);
}

TEST_F(UpdatePlayerFrameTest, TheBoostIsSetByANewPressAndClearedOnRelease) {
    pad_mask = kRole0Code;
    run(p());
    EXPECT_EQ(load32(p() + kFlags2), kBoost);
    // The second run has no new press, so the bit stays because the button is still down.
    run(p());
    EXPECT_EQ(load32(p() + kFlags2), kBoost);
    pad_mask = 0;
    run(p());
    EXPECT_EQ(load32(p() + kFlags2), 0u);
}

TEST_F(UpdatePlayerFrameTest, StaminaRatesByPadOwnerButtonAndTheOtherSide) {
    struct Case {
        const char* name;
        bool controlled, owner, held, flag;
        bool other_pad;
        uint32_t word20, base, scale;
    };
    // Draining needs the button held or flag 0x100, and either a pad or the ball. The milder
    // -0.333 asks for more: a pad, none on the other side, and a side word of 0 or 1. A player
    // with neither pad nor ball recovers even with both button and flag set.
    const Case cases[] = {
        {"lone pad holding", true, false, true, false, false, 0, kLoneDrain, kDrainScale},
        {"lone pad, level 1", true, false, true, false, false, 1, kLoneDrain, kDrainScale},
        {"lone pad, level 2", true, false, true, false, false, 2, kDrain, kDrainScale},
        {"pads on both sides", true, false, true, false, true, 0, kDrain, kDrainScale},
        {"pad with flag 0x100", true, false, false, true, false, 0, kLoneDrain, kDrainScale},
        {"owner holding", false, true, true, false, false, 0, kDrain, kDrainScale},
        {"owner with flag 0x100", false, true, false, true, false, 0, kDrain, kDrainScale},
        {"owner idle", false, true, false, false, false, 0, kRecover, kRecoverScale},
        {"other holding", false, false, true, true, false, 0, kRecover, kRecoverScale},
        {"pad idle", true, false, false, false, false, 0, kRecover, kRecoverScale},
    };
    for (uint32_t i : {kPlayer, 16u}) {
        const uint32_t side = i < 11 ? 0 : 1;
        const GuestVa r = player(i);
        store32(r + kActive, 1);
        // The first player's pad must go before player 16 is tested, or it would count as a pad on
        // the other side and spoil the lone pad cases.
        if (i != kPlayer) make_uncontrolled(p());
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << ", player " << i);
            store32(r + kPad, k.controlled ? kPadNumber : kNoPlayer);
            store32(player(side == 0 ? 15 : 4) + kPad, k.other_pad ? 2 : kNoPlayer);
            // When the player is not to own the ball, an opponent does, so the owner is still a
            // real record.
            owner = k.owner ? r : player(side == 0 ? 15 : 4);
            // Held before and held now means no new press, so neither a tap nor the boost is
            // started. The direct store also matters for a player without a pad, whose held word
            // is not filled from one.
            store32(r + kPadHeld, k.held ? kRole0Code : 0);
            pad_mask = k.held ? kRole0Code : 0;
            store32(r + kFlags, k.flag ? 0x100 : 0);
            side_word20[side] = k.word20;
            guest_store<float>(r + kLevel, 50.0f);
            calls.clear();
            run(r);
            const GuestCall c = stat_call();
            EXPECT_EQ(c.word(0), 40 + side);
            EXPECT_EQ(c.word(1), k.base);
            EXPECT_EQ(c.word(2), k.scale);
            ASSERT_EQ(calls.count(gva::AddPlayerField544), 1u);
            EXPECT_EQ(calls.of(gva::AddPlayerField544)[0].word(1), k.base);
            // The level moves by the base amount, for example from 50 to about 49.667 for a lone
            // pad.
            EXPECT_EQ(guest_load<float>(r + kLevel), 50.0f + f32_from_bits(k.base));
        }
    }
}

TEST_F(UpdatePlayerFrameTest, StaminaFallingBelowTenEndsTheBoostWhileTheButtonIsHeld) {
    store32(p() + kPadHeld, kRole0Code);
    pad_mask = kRole0Code;
    store32(p() + kFlags2, kBoost);
    // At about -0.333 a frame, 10.5 becomes 10.167 after one run and 9.833 after two, so the limit
    // of 10 is crossed in the second.
    guest_store<float>(p() + kLevel, 10.5f);
    run(p());
    EXPECT_EQ(load32(p() + kFlags2), kBoost);
    EXPECT_GT(guest_load<float>(p() + kLevel), 10.0f);
    run(p());
    EXPECT_LT(guest_load<float>(p() + kLevel), 10.0f);
    EXPECT_EQ(load32(p() + kFlags2), 0u);
    ASSERT_EQ(calls.of(gva::PlayerField544AtLeast).size(), 2u);
    EXPECT_EQ(calls.of(gva::PlayerField544AtLeast)[1].word(1), fw(10.0f));
}

TEST_F(UpdatePlayerFrameTest, HandOverIndex22AndSituation26SkipBoostAndStamina) {
    pad_mask = kRole0Code;
    // Each round sets one of the three conditions and puts the other two back to ordinary values,
    // so each is shown to be enough alone.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        store32(p() + kHandOver, k == 0 ? 1 : 0);
        store32(p() + kOwnIndex, k == 1 ? 22 : kPlayer);
        store32(kMatchSituation, k == 2 ? 26 : 3);
        store32(p() + kPadHeld, 0);
        // A gap of 30 frames is past the tap limit, so the new press gives a count of 1 in every
        // round. This shows that the tap step still runs while boost and stamina are skipped.
        store32(p() + kTapFrames, 30);
        calls.clear();
        run(p());
        // The counts are unsigned, so a sum of 0 means that each of them is 0.
        EXPECT_EQ(calls.count(gva::TeamStatFactor2) + calls.count(gva::AddPlayerField544) +
                      calls.count(gva::PlayerField544AtLeast) + calls.count(gva::ObjSetFlags2),
                  0u);
        EXPECT_EQ(load32(p() + kFlags2), 0u);
        EXPECT_EQ(load32(p() + kTapCount), 1u);
    }
}

TEST_F(UpdatePlayerFrameTest, TheModeWordPicksTheHandlerAndAnEntryThatIsNoRoutineIsReported) {
    for (uint32_t mode : {0u, 5u, 23u}) {
        store32(p() + kMode, mode);
        calls.clear();
        run(p());
        // Every faked handler is counted, so a call to a neighbouring table entry is caught too.
        for (uint32_t m = 0; m < kFakeModes; ++m) ASSERT_EQ(calls.count(mode_handler(m)), m == mode ? 1u : 0u);
        EXPECT_EQ(calls.of(mode_handler(mode))[0].word(0), p());
    }
    store32(kModeHandlers + 4 * 6, 0x0CB16B);  // inside the update itself: no routine starts there
    store32(p() + kMode, 6);
    // State 3 is outside open play, which leaves just the two opening calls and the handler to
    // expect. With the bad entry the handler's call drops out, and run() must still return.
    game_state = 3;
    calls.clear();
    run(p());
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::GetGameState, gva::GetMatchSituation}));
}
}  // namespace
