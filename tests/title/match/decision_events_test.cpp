// The decision animation events: the move pickers with the slot-3 player, and the decision
// routines by the attacking side.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/events/events_names.h"

using namespace match_test;
using namespace player_record;

namespace {
// The move pickers, built with the players' code.
constexpr GuestVa kPickMoveTowardComputedPoint = 0x0D9E15, kPickMoveByAltSector = 0x0D9B5D,
                  kPickMoveTowardGoal = 0x0D9162;

// The second argument of fake is the number of argument words the log keeps, which is why a
// two-word picker can be compared with {owner, q} and a one-word routine only with owner. The
// faked routines write nothing to the player, so changes seen after run_event come from the
// handler.
class DecisionEventTest : public AnimEventTest {
protected:
    void SetUp() override {
        AnimEventTest::SetUp();
        calls.fake(kPickMoveTowardComputedPoint, 2);
        calls.fake(kPickMoveByAltSector, 2);
        calls.fake(kPickMoveTowardGoal, 1);
        calls.fake(gva::DecidePlayerState, 1);
        calls.fake(gva::DecideDefenderState, 1);
        calls.fake(gva::ApplyPlayerMoveMode, 1);
        // Reads the member at call time, so a test can switch sides between runs without
        // installing the fake again.
        calls.fake(gva::GetAttackingSide, 0, [this](const GuestCall&) { return attacking; });
    }
    // The calls that are not the record and slot look-ups.
    std::vector<GuestCall> decisions() const {
        std::vector<GuestCall> out;
        // With the side query left out, a size of 1 means exactly one decision, whether or not the
        // handler asked for the side.
        for (const GuestCall& c : calls.calls())
            if (c.va != gva::GetAttackingSide) out.push_back(c);
        return out;
    }
    uint32_t attacking = 0;
};
}  // namespace

TEST_F(DecisionEventTest, TwinEventsHandTheSameRecordsToTheirPicker) {
    struct Case {
        GuestVa handler, picker;
    };
    for (uint32_t slot3 : {7u, kNoPlayer}) {
        set_slot(3, slot3);
        // An empty slot 3 must reach the picker as a null record, not as an address computed from
        // kNoPlayer.
        const uint32_t q = slot3 == kNoPlayer ? 0 : player(slot3);
        for (const Case c : {Case{gva::OnAnimEvent202, kPickMoveTowardComputedPoint},
                             Case{gva::OnAnimEvent203, kPickMoveTowardComputedPoint},
                             Case{gva::OnAnimEvent204, kPickMoveByAltSector},
                             Case{gva::OnAnimEvent206, kPickMoveByAltSector}}) {
            // Empties the log but keeps the fakes; without it the size check would fail from the
            // second handler on.
            calls.clear();
            EXPECT_EQ(run_event(c.handler), 0u);
            const auto d = decisions();
            ASSERT_EQ(d.size(), 1u);
            EXPECT_EQ(d[0].va, c.picker);
            EXPECT_EQ(d[0].words, (std::vector<uint32_t>{owner(), q})) << std::hex << c.handler;
        }
    }
    calls.clear();
    run_event(gva::OnAnimEvent205);
    ASSERT_EQ(decisions().size(), 1u);
    EXPECT_EQ(decisions()[0].va, kPickMoveTowardGoal);
    EXPECT_EQ(decisions()[0].word(0), owner());
}

TEST_F(DecisionEventTest, Event199DecidesByTheAttackingSideWhateverTheActiveWord) {
    for (uint32_t active : {0u, 1u}) {
        // Crossing both active values with both sides shows that the word has no say: side 0 gives
        // the player decision and side 1 the defender's under either value.
        store32(owner() + kActive, active);
        for (uint32_t side : {0u, 1u}) {
            calls.clear();
            attacking = side;
            run_event(gva::OnAnimEvent199);
            ASSERT_EQ(decisions().size(), 1u);
            EXPECT_EQ(decisions()[0].va, side == 0 ? gva::DecidePlayerState : gva::DecideDefenderState);
            EXPECT_EQ(decisions()[0].word(0), owner());
        }
    }
}

TEST_F(DecisionEventTest, Event179ResetsAnInactivePlayerForTheMoveMode) {
    const GuestVa p = owner();
    store32(p + kActive, 0);
    store32(p + kSteerMode, 3);
    guest_store<float>(p + kMoveHeading, 1.5f);
    guest_store<float>(p + kMarkB, 2.5f);
    // Replaces the plain fake to look at the marks during the call. This pins the order: both
    // angles must be cleared before the move mode is applied, which a check after the event could
    // not tell.
    calls.fake(gva::ApplyPlayerMoveMode, 1, [p](const GuestCall&) {
        EXPECT_EQ(load32(p + kMoveHeading), kNoAngleBits);
        EXPECT_EQ(load32(p + kMarkB), kNoAngleBits);
        return 0u;
    });
    EXPECT_EQ(run_event(gva::OnAnimEvent179), 0u);
    ASSERT_EQ(decisions().size(), 1u);
    EXPECT_EQ(decisions()[0].va, gva::ApplyPlayerMoveMode);
    EXPECT_EQ(load32(p + kSteerMode), 0u);
    // The inactive branch never asks for the side, so it cannot depend on it.
    EXPECT_EQ(calls.count(gva::GetAttackingSide), 0u);

    // An active player takes the side decision and keeps his marks.
    calls.clear();
    store32(p + kActive, 1);
    // The first half left kNoAngleBits here, so a real angle has to go back in before keeping it
    // can be tested.
    guest_store<float>(p + kMarkB, 2.5f);
    attacking = 1;
    run_event(gva::OnAnimEvent179);
    ASSERT_EQ(decisions().size(), 1u);
    EXPECT_EQ(decisions()[0].va, gva::DecideDefenderState);
    EXPECT_EQ(f(p + kMarkB), 2.5f);
}
