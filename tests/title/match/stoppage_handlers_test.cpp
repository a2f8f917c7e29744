// The handlers of the quieter moments: the restart taker's wait, take and countdown; the
// stoppage's one reaction per player; the after-goal reactions through the title's jump table;
// the rest state; the modes after a goal; the score reaction; the target step; the forced state 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/state/replay_names.h"

// Each test puts player records and match words into guest memory, runs one handler through handle
// or call_guest, and compares what it left behind: the logged calls, the SetPlayerState calls
// gathered in states, and the words in memory. The fixture's members, such as countdown,
// owner_index, variant and score, stand in for what the handlers ask of the match. The logs and
// the guest memory last for a whole test, so loops clear the logs and rewrite the words a former
// case changed before they run the next one.
GUEST_EXTERN(GetKickOffCountdown, 0x0EA5F1)
GUEST_EXTERN(SetKickOffCountdown, 0x0EA5E4)
GUEST_EXTERN(GetDrawVariant, 0x135F8F)
GUEST_EXTERN(ApplyMoveKind, 0x12ECE9)

namespace {
using namespace match_test;
using namespace player_record;

// Bit 3 of the kFlags2 word. The stoppage handler sets it with its one reaction, and the taker,
// rest, score and state 16 handlers leave a player alone while it is set.
constexpr uint32_t kBusy8 = 0x8;

// Runs the restart taker's handler frame by frame for player 4, with player 9 in match slot 3 to
// receive control.
class RestartTakerTest : public QuietHandlerTest {
protected:
    static constexpr uint32_t kOwner = 4;
    GuestVa p() const { return player(kOwner); }
    // The base SetUp has to come first, since the values after it replace fixture defaults.
    // Situation 2 is the one in which the countdown runs down by itself.
    void SetUp() override {
        QuietHandlerTest::SetUp();
        owner_index = kOwner;
        slot3 = player(9);
        store32(kMatchSituation, 2);
    }
    // Nothing here releases the button again; a test that needs it up stores 0 in the pad word
    // itself.
    void press() const { store32(p() + kPadPressed, kTakeButtonCode); }
    void frame() const { handle(gva::RestartTakerHandler, p()); }
    // The resume cues are the last call of a take, so a count of 1 means one whole take since the
    // log was last cleared.
    bool taken() const { return calls.count(gva::PlayResumeCues) == 1; }
};

TEST_F(RestartTakerTest, NothingForAFrozenPlayerWithoutPlayOrForAnyoneButTheOwner) {
    // Each row breaks one condition and keeps the others. 0x0FFFFFFF has every bit below the play
    // flag 0x10000000 set, so no lower flag can stand in for it.
    const struct {
        const char* what;
        uint32_t flags2, game, owner;
    } cases[] = {{"frozen", kBusy8, 0x10000000, kOwner},
                 {"no play flag", 0, 0x0FFFFFFF, kOwner},
                 {"not the owner", 0, 0x10000000, kOwner + 1},
                 {"no owner", 0, 0x10000000, kNoPlayer}};
    // With the button down and the countdown at 0 both ways to a take are open, so a quiet frame
    // can only come from the condition the row breaks.
    press();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store32(p() + kFlags2, c.flags2);
        game_flags = c.game;
        owner_index = c.owner;
        countdown = 0;
        calls.clear();
        states.clear();
        frame();
        EXPECT_TRUE(states.empty());
        // The conditions come before the button test and the countdown, so a barred player neither
        // reads the pad nor uses up time.
        EXPECT_EQ(calls.count(gva::PlayerButtonTestA), 0u);
        EXPECT_EQ(calls.count(gva::SetKickOffCountdown), 0u);
        EXPECT_EQ(countdown, 0u);
    }
}

TEST_F(RestartTakerTest, TheOwnerWaitsInState39SetUnforcedAndTheCountdownRunsInSituation2) {
    countdown = 9999;  // as game state 6 sets it
    frame();
    frame();
    ASSERT_EQ(states.size(), 2u);
    // The third value is the force argument: 0 here, 1 in the forced calls of the other tests. The
    // wait state is requested again on every frame.
    EXPECT_EQ(states[0], (StateCall{p(), 39, 0, 0, 1}));
    EXPECT_EQ(states[1], (StateCall{p(), 39, 0, 0, 1}));
    // One is taken off per waiting frame: 9999, 9998, 9997.
    EXPECT_EQ(countdown, 9997u);
    EXPECT_FALSE(taken());
    EXPECT_EQ(calls.of(gva::PlayerButtonTestA)[0].word(1), kTakeButtonCode);
    press();
    frame();
    EXPECT_TRUE(taken());
    // The frame of the take leaves the countdown as it was, because a pressed button decides
    // before the countdown is reached.
    EXPECT_EQ(countdown, 9997u);
}

TEST_F(RestartTakerTest, TheTakeInItsOrder) {
    // With side 1 attacking, the two SetSideModes calls below must name side 1 first and then side
    // 0.
    attacking = 1;
    press();
    frame();
    // The first four calls are the ordinary waiting frame, so state 39 is still set on the frame
    // of the take. The take starts after the situation is read: camera, player state, hand-over,
    // side modes, and the new situation only near the end.
    const std::vector<GuestVa> want = {gva::GetBallOwner,        gva::ObjTestFlags2,        gva::TestGameFlags,
                                       gva::SetPlayerState,      gva::PlayerButtonTestA,    gva::GetMatchSituation,
                                       gva::SetCameraShotDelay,  gva::SetPendingCameraShot, gva::SetPlayerState,
                                       gva::GetMatchSlot3Player, gva::HandOverControl,      gva::GetAttackingSide,
                                       gva::SetSideModes,        gva::GetAttackingSide,     gva::SetSideModes,
                                       gva::SetMatchSituation,   gva::StateBSetMode,        gva::PlayResumeCues};
    EXPECT_EQ(calls.order(), want);  // the countdown is not read when the button is pressed
    EXPECT_EQ(calls.of(gva::SetCameraShotDelay)[0].word(0), 0u);
    EXPECT_EQ(calls.of(gva::SetPendingCameraShot)[0].word(0), gva::CameraShotCurrentView200);
    // states[0] is the wait state 39 from the same frame; the take then forces state 176 over it.
    EXPECT_EQ(states[1], (StateCall{p(), 176, 1, 0, 1}));
    EXPECT_EQ(calls.of(gva::HandOverControl)[0].words, (std::vector<uint32_t>{p(), player(9), 1}));
    // The words are mode and side: the attacking side gets mode 4, and the other side, 1 - 1 = 0,
    // gets mode 5.
    EXPECT_EQ(calls.of(gva::SetSideModes)[0].words, (std::vector<uint32_t>{4, 1}));
    EXPECT_EQ(calls.of(gva::SetSideModes)[1].words, (std::vector<uint32_t>{5, 0}));
    EXPECT_EQ(load32(kMatchSituation), 3u);
    EXPECT_EQ(calls.of(gva::StateBSetMode)[0].word(0), 0u);
    // 100 is the value the fixture starts with, as this test never sets the countdown.
    EXPECT_EQ(countdown, 100u);
}

TEST_F(RestartTakerTest, WithMatchSlot3EmptyTheTakeLeavesOutTheHandOver) {
    slot3 = 0;
    press();
    frame();
    EXPECT_TRUE(taken());
    // The slot is read once and its answer tested; an empty slot skips only the hand-over, and the
    // side modes still follow.
    EXPECT_EQ(calls.count(gva::GetMatchSlot3Player), 1u);
    EXPECT_EQ(calls.count(gva::HandOverControl), 0u);
    EXPECT_EQ(calls.count(gva::SetSideModes), 2u);
}

TEST_F(RestartTakerTest, TheSituationDecidesWhetherButtonAndCountdownTakeIt) {
    // Situation 1 bars a take by button and by countdown. In the other situations listed a press
    // takes at once, and without one a countdown of 0 or less takes. A positive countdown is
    // lowered in situation 2 only: 1 becomes 0 there, while 7 stays 7 in situation 5.
    const struct {
        uint32_t situation;
        bool pressed;
        int32_t countdown;
        bool take;
        int32_t after;
    } cases[] = {
        {1, true, 0, false, 0},     {1, false, -5, false, -5},  {1, false, 50, false, 50},
        {2, true, 50, true, 50},    {2, false, 0, true, 0},     {2, false, 1, false, 0},
        {2, false, -1, true, -1},   {5, false, -3, true, -3},   {5, false, 7, false, 7},
        {3, true, 7, true, 7},      {0, false, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "situation " << c.situation << " pressed " << c.pressed << " countdown "
                                        << c.countdown);
        // Stored anew for every case, because a take moves the situation on to 3.
        store32(kMatchSituation, c.situation);
        store32(p() + kPadPressed, c.pressed ? kTakeButtonCode : 0);
        countdown = static_cast<uint32_t>(c.countdown);
        calls.clear();
        frame();
        EXPECT_EQ(taken(), c.take);
        // Compared as signed values: -1 and -3 count as run out and are not lowered further.
        EXPECT_EQ(static_cast<int32_t>(countdown), c.after);
        // The countdown is read whenever the button is up, even in situation 1 where it cannot
        // lead to a take, and is not read when the button is down.
        EXPECT_EQ(calls.count(gva::GetKickOffCountdown) > 0, !c.pressed);
    }
    // A countdown of 1 in situation 2 goes to 0 without a take; the next frame takes it.
    store32(kMatchSituation, 2);
    store32(p() + kPadPressed, 0);
    countdown = 1;
    // Cleared once for both frames, so the second check also proves that the first frame added no
    // resume cues.
    calls.clear();
    frame();
    EXPECT_FALSE(taken());
    frame();
    EXPECT_TRUE(taken());
}

class StoppageTest : public QuietHandlerTest {
protected:
    // Player 3 is the counted player and player 15 the spot player, the two whom the handler
    // treats differently from the rest.
    void SetUp() override {
        QuietHandlerTest::SetUp();
        counted = 3;
        spot = 15;
        store32(kMatchSituation, 10);
    }
    static void run(GuestVa r) { handle(gva::StoppageReactionModeHandler, r); }
};

TEST_F(StoppageTest, InSituation10TheCountedPlayerReactsOnceByFlowWordE) {
    // Only the word 1 picks from states 19 to 23; 0 and 2 both go to the picker for 17 or 18, so
    // the test is for equality with 1 and not for non-zero.
    for (uint32_t word : {1u, 0u, 2u}) {
        SCOPED_TRACE(word);
        flow_e = word;
        // The bit left by the former word has to go, or the player would count as having reacted
        // already.
        store32(player(3) + kFlags2, 0);
        calls.clear();
        run(player(3));
        // The second run finds the bit set by the first, which keeps the picker counts at 1.
        run(player(3));
        EXPECT_EQ(calls.count(gva::PickState19to23), word == 1 ? 1u : 0u);
        EXPECT_EQ(calls.count(gva::PickState17or18), word == 1 ? 0u : 1u);
        EXPECT_EQ(load32(player(3) + kFlags2), kBusy8);
        // The counted player's state is left to the picker; he is not sent to the rest state 16 as
        // well.
        EXPECT_TRUE(states.empty());
    }
    // With flag 1 nothing happens, at every call.
    store32(player(3) + kFlags2, 0);
    // Flag 1 stops the handler before it marks the player, so the bit stays clear as well.
    store32(player(3) + kFlags, 1);
    calls.clear();
    run(player(3));
    run(player(3));
    EXPECT_EQ(calls.count(gva::PickState19to23) + calls.count(gva::PickState17or18), 0u);
    EXPECT_EQ(load32(player(3) + kFlags2), 0u);
}

TEST_F(StoppageTest, EveryOtherPlayerButTheSpotPlayerRestsOnce) {
    for (uint32_t situation : {10u, 2u}) {
        SCOPED_TRACE(situation);
        store32(kMatchSituation, situation);
        for (uint32_t i = 0; i < kPlayerCount; ++i) store32(player(i) + kFlags2, 0);
        // 0x40000 is the flag that keeps a player out of the rest state; player 8 carries it here.
        store32(player(8) + kFlags, 0x40000);
        states.clear();
        // Each player runs twice in a row, so a missing once-only mark would show up as doubled
        // entries in states.
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            run(player(i));
            run(player(i));
        }
        std::vector<StateCall> want;
        // Player 3 is left out in both situations for different reasons: in 10 he goes to a
        // picker, and in 2 he does nothing.
        for (uint32_t i = 0; i < kPlayerCount; ++i)
            if (i != 3 && i != 15 && i != 8) want.push_back({player(i), 16, 1, 0, 1});
        EXPECT_EQ(states, want);
        EXPECT_EQ(load32(player(8) + kFlags2), 0u);
        EXPECT_EQ(load32(player(15) + kFlags2), 0u);
        // Outside situation 10 the counted player does nothing at all.
        if (situation != 10) {
            EXPECT_EQ(load32(player(3) + kFlags2), 0u);
        }
    }
}

TEST_F(QuietHandlerTest, GoalReactionsRunThroughTheJumpTableByTheDrawVariant) {
    const GuestVa routines[6] = {gva::AfterGoalScorerRun, gva::AfterGoalLineUpA, gva::AfterGoalScorerPoseA,
                                 gva::AfterGoalScorerPoseB, gva::AfterGoalLineUpA, gva::AfterGoalLineUpB};
    // The five distinct routines. Variants 1 and 4 share AfterGoalLineUpA, which may stand here
    // only once, or reached would list each call to it twice.
    const GuestVa all[5] = {gva::AfterGoalScorerRun, gva::AfterGoalLineUpA, gva::AfterGoalScorerPoseA,
                            gva::AfterGoalScorerPoseB, gva::AfterGoalLineUpB};
    // Lists the after-goal routines in the order they were called, leaving out the handler's other
    // calls such as the variant's getter.
    auto reached = [&] {
        std::vector<GuestVa> v;
        for (const GuestCall& c : calls.calls())
            for (GuestVa r : all)
                if (c.va == r) v.push_back(r);
        return v;
    };
    for (uint32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        variant = k;
        calls.clear();
        handle(gva::GoalReactionModeHandler, player(6));
        EXPECT_EQ(reached(), std::vector<GuestVa>{routines[k]});
        EXPECT_EQ(calls.of(routines[k])[0].word(0), player(6));
    }
    // Variants above 5 run no routine. 0xFFFFFFFF shows that the bound is unsigned: as a signed -1
    // it would pass a test for below 6 and index in front of the table.
    for (uint32_t k : {6u, 100u, 0xFFFFFFFFu}) {
        variant = k;
        calls.clear();
        handle(gva::GoalReactionModeHandler, player(6));
        EXPECT_TRUE(reached().empty()) << k;
    }
    // A permuted table: variant 0 reaches the last routine.
    store32(kReactionTable, kReactionCases[5]);
    variant = 0;
    calls.clear();
    handle(gva::GoalReactionModeHandler, player(6));
    EXPECT_EQ(reached(), std::vector<GuestVa>{gva::AfterGoalLineUpB});
    // An entry that is none of the cases is followed with the handler's own stack, its eax answered.
    constexpr GuestVa kElsewhere = 0x0D2D70;
    // Table entries are four bytes wide, so variant 3 is read at offset 12. The changed entry 0
    // does not matter to this call.
    store32(kReactionTable + 4 * 3, kElsewhere);
    calls.fake(kElsewhere, 1, 0x77);
    variant = 3;
    // Called through call_guest because the answer matters here: 0x77 has to come back from the
    // faked routine unchanged.
    EXPECT_EQ(call_guest(gva::GoalReactionModeHandler, {player(6)}), 0x77u);
    ASSERT_EQ(calls.count(kElsewhere), 1u);
    EXPECT_EQ(calls.of(kElsewhere)[0].word(0), player(6));
}

TEST_F(QuietHandlerTest, RestStateIsForcedAtEveryCallUnlessKeptOrDone) {
    const GuestVa r = player(12);
    // The mask checked below covers 0x100000 alone, so the 0x4 bit is not part of what the handler
    // asks to clear.
    store32(r + kFlags, 0x100000 | 0x4);
    calls.clear();
    handle(gva::RestStateModeHandler, r);
    handle(gva::RestStateModeHandler, r);
    // Unlike the stoppage handler this one leaves no done mark, so a second call forces state 16
    // again.
    EXPECT_EQ(states, (std::vector<StateCall>{{r, 16, 1, 0, 1}, {r, 16, 1, 0, 1}}));
    const auto clear = calls.of(gva::ObjClearFlags);
    // The clear is asked for on the second call too, although the flag is already gone by then.
    ASSERT_EQ(clear.size(), 2u);
    EXPECT_EQ(clear[0].word(1), 0x100000u);
    const auto order = calls.order();
    // The flag has to be cleared before the state is set; the first place of each call in the log
    // is compared.
    EXPECT_LT(std::find(order.begin(), order.end(), gva::ObjClearFlags) - order.begin(),
              std::find(order.begin(), order.end(), gva::SetPlayerState) - order.begin());
    // The first pair adds the keep flag 0x40000 to 0x100000, the second sets the done bit. Either
    // one also leaves 0x100000 uncleared.
    for (const auto& [flags, flags2] : {std::pair{0x140000u, 0u}, std::pair{0x100000u, kBusy8}}) {
        store32(r + kFlags, flags);
        store32(r + kFlags2, flags2);
        states.clear();
        handle(gva::RestStateModeHandler, r);
        EXPECT_TRUE(states.empty());
        EXPECT_EQ(load32(r + kFlags), flags);
    }
}

TEST_F(QuietHandlerTest, AfterAGoalActivePlayersTakeMode16InactiveOnes6AndPlayersOutOfTheMatchKeepTheirs) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        // Players 0, 3, 6 and so on are inactive, and the starting mode 4 differs from both modes
        // handed out.
        store32(player(i) + kActive, i % 3 == 0 ? 0 : 1);
        store32(player(i) + kMode, 4);
    }
    store32(player(5) + kBusy, 1);
    store32(player(6) + kBusy, 0xFFFFFFFF);  // not above 0: asked, then refused by the mode setter
    // A spy and not a fake: the real setter still runs, so the modes read below are its work.
    CallSpy modes(gva::SetPlayerModeUnlessBusy, 2);
    call_guest_v(gva::ResetPlayerModesAfterGoal, {});
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        const uint32_t want = i == 5 || i == 6 ? 4 : i % 3 == 0 ? 6 : 16;
        EXPECT_EQ(load32(player(i) + kMode), want) << i;
    }
    // Player 5 is passed over before the setter is asked, which leaves 21 calls; player 6 is among
    // them although his mode stays 4.
    EXPECT_EQ(modes.calls().size(), 21u);
    EXPECT_TRUE(states.empty());
}

TEST_F(QuietHandlerTest, ScoreReactionCountsSide1AsLeadingOnADrawAndLeavesADonePlayerAlone) {
    // Side 0 leads only with a higher score, while side 1 also leads on equal scores: at 2:2 side
    // 1 gets the leading reaction.
    const struct {
        int32_t s0, s1;
        uint32_t side;
        bool leading;
    } cases[] = {{0, 0, 1, true}, {0, 0, 0, false}, {2, 2, 1, true}, {3, 1, 0, true}, {3, 1, 1, false},
                 {1, 3, 1, true}, {1, 3, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s0 << ":" << c.s1 << " side " << c.side);
        score[0] = c.s0;
        score[1] = c.s1;
        const GuestVa r = player(c.side == 0 ? 2 : 13);
        // Bit 0 is set next to 0x100000 to show that the handler clears only the latter and leaves
        // 1.
        store32(r + kFlags, 0x100001);
        calls.clear();
        handle(gva::ScoreReactionHandler, r);
        EXPECT_EQ(calls.count(gva::PickStateBySideIndex292), c.leading ? 1u : 0u);
        EXPECT_EQ(calls.count(gva::PickStateBySideIndex525), c.leading ? 0u : 1u);
        EXPECT_EQ(load32(r + kFlags), 1u);
        // Side 1's score is fetched first, whichever side the player belongs to.
        EXPECT_EQ(calls.of(gva::GetSideScore)[0].word(0), 1u);
    }
    store32(player(2) + kFlags, 0x100000);
    store32(player(2) + kFlags2, kBusy8);
    calls.clear();
    handle(gva::ScoreReactionHandler, player(2));
    // A player already done keeps the flag too, so the check comes before the clear.
    EXPECT_EQ(load32(player(2) + kFlags), 0x100000u);
    EXPECT_EQ(calls.count(gva::PickStateBySideIndex292) + calls.count(gva::PickStateBySideIndex525), 0u);
}

TEST_F(QuietHandlerTest, TargetStepSkipsSituation9) {
    for (uint32_t situation : {0u, 1u, 8u, 9u, 10u}) {
        store32(kMatchSituation, situation);
        calls.clear();
        handle(gva::TargetStepHandler, player(1));
        EXPECT_EQ(calls.count(gva::ApplyMoveKind), situation == 9 ? 0u : 1u) << situation;
    }
    // The log is cleared on each pass, so this reads the call made in situation 10, the last of
    // the list.
    EXPECT_EQ(calls.of(gva::ApplyMoveKind)[0].word(0), player(1));
}

TEST_F(QuietHandlerTest, SetState16ForcesStateEvenWhenAlreadyInItUnlessOutKeptOrDone) {
    const GuestVa r = player(17);
    // The player is already in state 16, so a handler that skipped an unchanged state would make
    // no call here.
    store32(r + kState, 16);
    store32(r + kFlags, 0x100000);
    handle(gva::SetState16Handler, r);
    EXPECT_EQ(states, (std::vector<StateCall>{{r, 16, 1, 0, 1}}));
    // One obstacle per row: out of the match, the keep flag 0x40000, and the done bit.
    const struct {
        uint32_t busy, flags, flags2;
    } left[] = {{1, 0x100000, 0}, {0, 0x140000, 0}, {0, 0x100000, kBusy8}};
    for (const auto& c : left) {
        store32(r + kBusy, c.busy);
        store32(r + kFlags, c.flags);
        store32(r + kFlags2, c.flags2);
        states.clear();
        handle(gva::SetState16Handler, r);
        EXPECT_TRUE(states.empty());
        EXPECT_EQ(load32(r + kFlags), c.flags);
    }
    store32(r + kBusy, 0xFFFFFFFF);  // below 0: not out of the match
    // The last row left kFlags at 0x100000 and states empty, so only the done bit has to be undone
    // before the call goes through.
    store32(r + kFlags2, 0);
    handle(gva::SetState16Handler, r);
    EXPECT_EQ(states.size(), 1u);
}
}  // namespace
