// The ball-strike events 160, 163, 200, 201 and 180: when a strike happens (contact for a flagged
// player, else possession), the strike's calls in their order with their arguments, what the
// match state holds after it, the part-12 pass to the slot-3 player and the send-on to the run
// target, and the fixed releases.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/contacts/contacts_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/match/events/events_names.h"
#include "title/setup/setup_names.h"

// The tests fire animation events on player 4 and follow each into the ball action and the match
// words around it. StrikeTest fakes the outgoing effects, sounds and statistics but leaves the
// match-state routines real, except where the trace test fakes them too. Several tests replace the
// fake of ApplyBallAction with one that copies memory at the moment of the call, which shows what
// is written before the action and what only after it. reset lays out the records again between
// cases, while the call log is cleared separately.
GUEST_EXTERN(IncFlowSideCount5, 0x0EA8D1)

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kP = 4;

class StrikeTest : public StrikeEventTest {
protected:
    void SetUp() override {
        StrikeEventTest::SetUp();
        // The fake reads the member when it is called, so a test can change contact without
        // installing the fake again.
        calls.fake(gva::PlayerBallContact, 3, [this](const GuestCall&) { return contact; });
        record({{gva::ApplyBallAction, 3}, {gva::StartEffect74OnMatchMatrix, 0}, {gva::PlayStrikeSound, 1},
                {gva::PlayBallActionCues, 2}, {gva::CuePlayerActionC, 1}, {gva::AddSideStat, 3},
                {gva::IncFlowSideCount5, 1}});
        reset();
    }
    // The starting words differ from what a strike writes, so each change shows: hand-over 1 goes
    // to 0, the 604 counter 6 to 7, and the phase 3 to another one.
    void reset() {
        lay_out();
        contact = 0;
        store32(p() + kHandOver, 1);
        store32(p() + kWord604, 6);
        store32(kMatchPhase, 3);
    }
    static GuestVa p() { return player(kP); }
    uint32_t contact = 0;
};

// One row of event 160's decision, with the strike expected and the number of contact tests made
// on the way.
struct StrikeCase {
    const char* name;
    bool flag64, contact, owner, strikes;
    unsigned contact_tests;
};

TEST_F(StrikeTest, Event160StrikesOnContactOrPossession) {
    // A strike needs possession, or flag 64 together with contact. The flag alone decides whether
    // contact is tested, so a flagged owner is tested too, and contact without the flag counts for
    // nothing.
    const StrikeCase cases[] = {
        {"owner without flag 64: no contact test", false, false, true, true, 0},
        {"flag 64 without contact, owner", true, false, true, true, 1},
        {"flag 64 with contact, not owner", true, true, false, true, 1},
        {"flag 64, no contact, not owner", true, false, false, false, 1},
        {"neither", false, true, false, false, 0},
    };
    for (const StrikeCase& c : cases) {
        reset();
        store32(p() + kFlags, c.flag64 ? 64 : 0);
        contact = c.contact ? 1 : 0;
        // Slot 0 holds the ball's owner; player 9 stands for somebody else having the ball.
        set_slot(0, c.owner ? kP : 9);
        EXPECT_EQ(fire(gva::OnAnimEvent160, p(), {0x77, 12, 3}), 0u) << c.name;
        // The hand-over word is cleared even when no strike follows.
        EXPECT_EQ(load32(p() + kHandOver), 0u) << c.name;
        EXPECT_EQ(calls.count(gva::PlayerBallContact), c.contact_tests) << c.name;
        EXPECT_EQ(calls.count(gva::ApplyBallAction), c.strikes ? 1u : 0u) << c.name;
        if (!c.strikes) {
            // Without a strike the phase, the owner, slot 7 and the 604 counter all stay as reset
            // left them.
            EXPECT_EQ(load32(kMatchPhase), 3u) << c.name;
            EXPECT_EQ(slot(0), c.owner ? kP : 9u) << c.name;
            EXPECT_EQ(slot(7), kNoPlayer) << c.name;
            EXPECT_EQ(load32(p() + kWord604), 6u) << c.name;
            EXPECT_EQ(calls.count(gva::PlayStrikeSound), 0u) << c.name;
        }
        if (c.contact_tests) {
            // The 12 is the event's second word, passed on to the contact test together with the
            // fixed 30.
            const GuestCall t = calls.of(gva::PlayerBallContact)[0];
            EXPECT_EQ(t.words, (std::vector<uint32_t>{p(), 12, fw(30.0f)})) << c.name;
        }
        calls.clear();
    }
}

// The whole strike as one trace: every step faked and logged with its arguments.
TEST_F(StrikeTest, Event160StrikeTrace) {
    // With the match-state setters faked as well, nothing changes in memory and each step can be
    // checked by its arguments alone.
    record({{gva::SetPlayerField696, 2}, {gva::SetMatchSlot7, 1}, {gva::SetPlayerField604ByIndex, 2},
            {gva::SetMatchPhase, 1}, {gva::SetBallOwner, 1}, {gva::SetMatchSlot3, 1}, {gva::SetPlayerField700, 2}});
    // The getter answers 6, so the setter after it must be given 7.
    calls.fake(gva::GetPlayerField604ByIndex, 1, 6);
    calls.fake(gva::GetBallOwnerPlayer, 0, p());
    for (const uint32_t kind : {16u, 3u}) {
        calls.clear();
        fire(gva::OnAnimEvent160, p(), {0, 19, kind});
        // The match state is settled before ApplyBallAction, and sounds, cues and counts come
        // after it. Only kind 16 adds the effect call between the two groups.
        std::vector<GuestVa> want = {gva::SetPlayerField696, gva::GetBallOwnerPlayer, gva::SetMatchSlot7,
                                     gva::GetPlayerField604ByIndex, gva::SetPlayerField604ByIndex, gva::SetMatchPhase,
                                     gva::SetBallOwner, gva::SetMatchSlot3, gva::SetPlayerField700, gva::ApplyBallAction};
        if (kind == 16) want.push_back(gva::StartEffect74OnMatchMatrix);
        want.insert(want.end(), {gva::PlayStrikeSound, gva::PlayBallActionCues, gva::AddSideStat, gva::IncFlowSideCount5});
        EXPECT_EQ(calls.order(), want) << kind;
        const std::vector<GuestCall>& t = calls.calls();
        EXPECT_EQ(t[0].words, (std::vector<uint32_t>{p(), 0}));
        EXPECT_EQ(t[2].words, (std::vector<uint32_t>{p()}));
        EXPECT_EQ(t[3].words, (std::vector<uint32_t>{kP}));
        EXPECT_EQ(t[4].words, (std::vector<uint32_t>{kP, 7}));
        EXPECT_EQ(t[5].words, (std::vector<uint32_t>{6}));
        // Player 0 as the argument empties the owner, and in the next call slot 3.
        EXPECT_EQ(t[6].words, (std::vector<uint32_t>{0}));
        EXPECT_EQ(t[7].words, (std::vector<uint32_t>{0}));
        EXPECT_EQ(t[8].words, (std::vector<uint32_t>{p(), 15}));
        // The event carries 19 and then the kind; the ball action takes the kind first, whereas
        // the cues below keep the event's order.
        EXPECT_EQ(t[9].words, (std::vector<uint32_t>{p(), kind, 19}));
        // The extra effect call of kind 16 moves the remaining calls one place along.
        const size_t s = kind == 16 ? 11 : 10;
        EXPECT_EQ(t[s].words, (std::vector<uint32_t>{2}));
        EXPECT_EQ(t[s + 1].words, (std::vector<uint32_t>{19, kind}));
        // 0xFFFFFF9D is -99 as a signed word.
        EXPECT_EQ(t[s + 2].words, (std::vector<uint32_t>{0xFFFFFF9D, 1, 1}));
        EXPECT_EQ(t[s + 3].words, (std::vector<uint32_t>{0}));
    }
}

// Through the match state's own routines: slot 7, the counter, the phase and the previous phase,
// no owner, slot 3 empty, +700, all before the ball action sees them.
TEST_F(StrikeTest, Event160StrikeLeavesTheMatchStateBeforeTheAction) {
    std::vector<uint32_t> seen;
    // Copies the words when the action is called; read after the event, they could not tell a
    // write before the action from one after it.
    calls.fake(gva::ApplyBallAction, 3, [&](const GuestCall&) {
        seen = {load32(kMatchPhase), load32(kPrevMatchPhase), slot(0), slot(3), slot(7), load32(p() + kWord604),
                load32(p() + kFrameCount700)};
        return 0u;
    });
    set_slot(0, kP);
    set_slot(3, 8);
    store32(p() + kSide, 1);
    fire(gva::OnAnimEvent160, player(kP), {0, 12, 5});
    // In order: phase 6 with 3 kept as the previous phase, no owner, slot 3 emptied, slot 7
    // holding the striker, the counter raised from 6 to 7, and 15 in the +700 word.
    EXPECT_EQ(seen, (std::vector<uint32_t>{6, 3, kNoPlayer, kNoPlayer, kP, 7, 15}));
    // The count goes to the striker's own side, set to 1 above.
    EXPECT_EQ(calls.of(gva::IncFlowSideCount5)[0].words, (std::vector<uint32_t>{1}));
}

TEST_F(StrikeTest, Event163WithoutContactOnlyClearsTheHandOverWord) {
    set_slot(3, 7);
    store32(kBallState + 0x128, 9);
    // A copy of the first 0x140 bytes of the ball state, 80 words, to prove that a miss writes
    // nothing there.
    const std::vector<uint32_t> ball = words(kBallState, 0x140 / 4);
    for (const uint32_t selector : {5u, 2u}) {
        fire(gva::OnAnimEvent163, p(), {0, selector});
        EXPECT_EQ(load32(p() + kHandOver), 0u);
        EXPECT_EQ(load32(kMatchPhase), 3u);
        EXPECT_EQ(words(kBallState, 0x140 / 4), ball);
        EXPECT_EQ(slot(3), 7u);
        // This event tests contact with a fixed 12 and 23.0, neither of which is among its own
        // words.
        EXPECT_EQ(calls.of(gva::PlayerBallContact)[0].words, (std::vector<uint32_t>{p(), 12, fw(23.0f)}));
        EXPECT_EQ(calls.count(gva::ApplyBallAction) + calls.count(gva::PlayStrikeSound), 0u);
        calls.clear();
    }
}

TEST_F(StrikeTest, Event163PassesToTheSlot3Player) {
    contact = 1;
    // Selector 5 with slot 3 empty: nothing after the contact test (the hand-over word stays).
    fire(gva::OnAnimEvent163, p(), {0, 5});
    // The clear belongs to the miss: with contact made and nobody in slot 3 the word keeps its 1.
    EXPECT_EQ(load32(p() + kHandOver), 1u);
    EXPECT_EQ(load32(kMatchPhase), 3u);
    EXPECT_EQ(calls.calls().size(), 1u);

    calls.clear();
    const GuestVa q = player(9);
    set_slot(3, 9);
    set_position(q, 100.0f, 33.0f, -50.0f);
    // The receiver gets a step, headings and a hand-over word that all differ from what the pass
    // should leave in them.
    put_vec(q + kStep, 3.0f, 4.0f, 5.0f, 7.0f);
    store32(q + kHandOver, 0);
    store32(q + kMoveHeading, 0);
    store32(q + kMarkB, 0);
    std::vector<float> at_action;
    calls.fake(gva::ApplyBallAction, 3, [&](const GuestCall&) {
        at_action = {f(kBallState + 0x60), f(kBallState + 0x64), f(kBallState + 0x68)};
        return 0u;
    });
    fire(gva::OnAnimEvent163, p(), {0, 5});
    EXPECT_EQ(load32(kMatchPhase), 5u);
    EXPECT_EQ(load32(kPrevMatchPhase), 3u);
    EXPECT_EQ(slot(6), kP);
    EXPECT_EQ(load32(kBallState + 0x128), 5u);
    // The ball is at the receiver's x and z before the action starts, at height 4 and not at his
    // own 33.
    EXPECT_EQ(at_action, (std::vector<float>{100.0f, 4.0f, -50.0f}));
    EXPECT_EQ(load32(q + kHandOver), 1u);
    EXPECT_EQ(load32(q + kMoveHeading), kNoAngleBits);
    EXPECT_EQ(load32(q + kMarkB), kNoAngleBits);
    // The receiver's step is reset to a zero vector with w = 1, so the 7 put there is replaced as
    // well.
    EXPECT_EQ(words(q + kStep, 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
    EXPECT_EQ(calls.of(gva::ApplyBallAction)[0].words, (std::vector<uint32_t>{p(), 5, 12}));
    EXPECT_EQ(order_of({gva::ApplyBallAction, gva::CuePlayerActionC, gva::PlayStrikeSound}),
              (std::vector<GuestVa>{gva::ApplyBallAction, gva::CuePlayerActionC, gva::PlayStrikeSound}));
    EXPECT_EQ(calls.of(gva::CuePlayerActionC)[0].words, (std::vector<uint32_t>{7}));
    EXPECT_EQ(calls.of(gva::PlayStrikeSound)[0].words, (std::vector<uint32_t>{1}));
    // Event 160 empties slot 3; this pass leaves the receiver in it.
    EXPECT_EQ(slot(3), 9u);
}

TEST_F(StrikeTest, Event163OtherSelectorSendsTheBallToTheRunTarget) {
    contact = 1;
    calls.fake(gva::ReleaseSlot3And4Players, 0);
    put_vec(p() + kRunTarget, -300.0f, 12.0f, 40.0f, 9.0f);
    fire(gva::OnAnimEvent163, p(), {0, 2});
    // The target takes x, y and z from the run target but has its own w of 1, not the 9 stored
    // there.
    EXPECT_EQ(target(), (std::array<float, 4>{-300.0f, 12.0f, 40.0f, 1.0f}));
    EXPECT_EQ(load32(kBallState + 0x128), 4u);
    EXPECT_EQ(load32(kMatchPhase), 2u);
    EXPECT_EQ(order_of({gva::ApplyBallAction, gva::ReleaseSlot3And4Players, gva::CuePlayerActionC, gva::PlayStrikeSound}),
              (std::vector<GuestVa>{gva::ApplyBallAction, gva::ReleaseSlot3And4Players, gva::CuePlayerActionC,
                                    gva::PlayStrikeSound}));
    // The action is 17, not the event's selector 2; the selector only chooses this branch.
    EXPECT_EQ(calls.of(gva::ApplyBallAction)[0].words, (std::vector<uint32_t>{p(), 17, 12}));
    EXPECT_EQ(calls.of(gva::CuePlayerActionC)[0].words, (std::vector<uint32_t>{7}));
}

TEST_F(StrikeTest, Events200And201ReleaseWithTheirKind) {
    for (const auto& [event, kind] : {std::pair{gva::OnAnimEvent200, 14u}, std::pair{gva::OnAnimEvent201, 8u}}) {
        reset();
        set_slot(0, kP);
        std::vector<uint32_t> at_action;
        calls.fake(gva::ApplyBallAction, 3, [&](const GuestCall& c) {
            at_action = c.words;
            at_action.insert(at_action.end(), {load32(kMatchPhase), load32(kBallState + 0x128), slot(0)});
            return 0u;
        });
        EXPECT_EQ(fire(event, p(), {0, 15}), 0u);
        // The first three words are the action's arguments, then phase 2 and ball word 20. The
        // player still owns the ball at this point, and slot 0 is emptied only after the action,
        // the reverse of event 160.
        EXPECT_EQ(at_action, (std::vector<uint32_t>{p(), kind, 15, 2, 20, kP}));
        EXPECT_EQ(slot(0), kNoPlayer);
        EXPECT_EQ(calls.count(gva::PlayerBallContact), 0u);
        // These releases do not touch the hand-over word, which keeps the 1 from reset.
        EXPECT_EQ(load32(p() + kHandOver), 1u);
    }
}

TEST_F(StrikeTest, Event180PassesItsFourWordsOn) {
    calls.fake(gva::SetBallModeVector, 4);
    // The player argument kExtra appears nowhere in the resulting call; only the four event words
    // are passed on, the floats with their bits unchanged.
    fire(gva::OnAnimEvent180, kExtra, {9, fw(1.5f), fw(-2.0f), fw(3.25f)});
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::SetBallModeVector}));
    EXPECT_EQ(calls.calls()[0].words, (std::vector<uint32_t>{9, fw(1.5f), fw(-2.0f), fw(3.25f)}));
}
}  // namespace
