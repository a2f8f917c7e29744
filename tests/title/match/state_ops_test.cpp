// The operations of the match-state block: the phase setter and its tick count, the owner setter
// keeping four slots in step through its own setters, the slot setters and marker 2, the
// possession test, the ball and game flag words, the side test without the ball and the point
// below the ball.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "tests/title/math/call_trace.h"
#include "title/effects/marker_names.h"

namespace {
using match_test::CallRecorder;
using match_test::GuestCall;
using match_test::fw;
using match_test::kScratch;
using match_test::kTickSlot;
using namespace match_block;

constexpr GuestVa kGameFlagWord = 0x294264, kLowering = 0x231210;

class StateOpsTest : public MatchTest {
protected:
    static void set_phase_words(uint32_t phase, uint32_t prev, uint32_t ticks) {
        store32(kMatchPhase, phase);
        store32(kPrevMatchPhase, prev);
        store32(kPhaseTicks, ticks);
    }
    static std::vector<uint32_t> slots() { return words(kSlots, kSlotCount); }
};

TEST_F(StateOpsTest, SetMatchPhaseRestartsTheTickCountOnlyOnAChange) {
    CallTrace trace;
    trace.watch(gva::SetPhaseChangeStamp, 1);

    // The phase already set: the previous phase becomes equal to it, the count keeps running.
    set_phase_words(2, 7, 41);
    EXPECT_EQ(call_guest(gva::SetMatchPhase, {2}), 2u);
    EXPECT_EQ(load32(kMatchPhase), 2u);
    EXPECT_EQ(load32(kPrevMatchPhase), 2u);
    EXPECT_EQ(load32(kPhaseTicks), 41u);
    EXPECT_TRUE(trace.calls().empty());
    EXPECT_EQ(call_guest(gva::IncPhaseChangeStamp, {}), 42u);

    // 5 after 2: previous 2, the count restarted through its setter.
    EXPECT_EQ(call_guest(gva::SetMatchPhase, {5}), 5u);
    EXPECT_EQ(load32(kPrevMatchPhase), 2u);
    EXPECT_EQ(load32(kPhaseTicks), 0u);
    ASSERT_EQ(trace.calls().size(), 1u);
    EXPECT_EQ(trace.calls()[0].args, (std::vector<uint32_t>{0}));
    EXPECT_EQ(trace.calls()[0].return_va, gva::SetMatchPhase);
    EXPECT_EQ(call_guest(gva::GetPhaseChangeStamp, {}), 0u);
    EXPECT_EQ(call_guest(gva::IncPhaseChangeStamp, {}), 1u);
    EXPECT_EQ(call_guest(gva::GetPrevMatchPhase, {}), 2u);
}

// Owner, last owner, previous owner and the possession count, case by case from the free ball's
// start (all slots empty, slot 5 counting).
TEST_F(StateOpsTest, SetBallOwnerKeepsFourSlotsInStep) {
    const uint32_t kFree = kNoPlayer;
    const struct {
        const char* what;
        uint32_t owner, last, prev;  // slots 0, 1, 2 before
        GuestVa arg;
        uint32_t want_owner, want_last, want_prev, eax;
    } cases[] = {
        {"freed while 7 owns", 7, 7, kFree, 0, kFree, 7, 7, 0},
        {"3 while free, 9 previous", kFree, 5, 9, player(3), 3, 3, 9, 1},
        {"the same owner again", 3, 3, 9, player(3), 3, 3, 3, 1},
        {"21 while 4 owns", 4, 4, 1, player(21), 21, 21, 4, 1},
        {"a record's inside frees", 12, 12, kFree, player(3) + 4, kFree, 12, 12, 0},
        {"the extra record frees", 12, 12, kFree, kExtra, kFree, 12, 12, 0},
    };
    for (const auto& c : cases) {
        set_slot(0, c.owner);
        set_slot(1, c.last);
        set_slot(2, c.prev);
        set_slot(3, 8);
        set_slot(5, 250);
        EXPECT_EQ(call_guest(gva::SetBallOwner, {c.arg}), c.eax) << c.what;
        EXPECT_EQ(slots(), (std::vector<uint32_t>{c.want_owner, c.want_last, c.want_prev, 8, kFree, 0, kFree, kFree}))
            << c.what;
    }
}

// The owner setter's steps through the other routines: the previous owner only while there is an
// owner (from the owner's record), then the record test, the count and the last owner.
TEST_F(StateOpsTest, SetBallOwnerCallsItsSettersInOrder) {
    CallTrace trace;
    trace.only_from(gva::SetBallOwner, gva::SetBallOwner + 1);
    for (GuestVa va : {gva::GetBallOwnerPlayer, gva::SetPrevBallOwner, gva::IsPlayer, gva::SetPossessionTicks,
                       gva::SetLastBallOwnerIfPlayer})
        trace.watch(va, va == gva::GetBallOwnerPlayer ? 0 : 1);
    set_slot(0, 6);
    call_guest_v(gva::SetBallOwner, {player(2)});
    set_slot(0, kNoPlayer);
    call_guest_v(gva::SetBallOwner, {0});
    const std::vector<TracedCall> want = {
        {gva::GetBallOwnerPlayer, gva::SetBallOwner, {}},
        {gva::SetPrevBallOwner, gva::SetBallOwner, {player(6)}},
        {gva::IsPlayer, gva::SetBallOwner, {player(2)}},
        {gva::SetPossessionTicks, gva::SetBallOwner, {0}},
        {gva::SetLastBallOwnerIfPlayer, gva::SetBallOwner, {player(2)}},
        {gva::IsPlayer, gva::SetBallOwner, {0}},
        {gva::SetPossessionTicks, gva::SetBallOwner, {0}},
        {gva::SetLastBallOwnerIfPlayer, gva::SetBallOwner, {0}},
    };
    EXPECT_EQ(trace.calls(), want);
}

// The previous owner's setter tests for 0 only: any other address gives its word +0.
TEST_F(StateOpsTest, SetPrevBallOwnerTestsForZeroOnly) {
    store32(kScratch, 0x55);
    const struct {
        GuestVa arg;
        uint32_t slot2;
    } cases[] = {{player(14), 14}, {0, kNoPlayer}, {kExtra, 0}, {kScratch, 0x55}};
    for (const auto& c : cases) {
        set_slot(2, 77);
        call_guest_v(gva::SetPrevBallOwner, {c.arg});
        EXPECT_EQ(slot(2), c.slot2) << std::hex << c.arg;
    }
    EXPECT_EQ(call_guest(gva::GetPrevBallOwner, {}), 0x55u);
}

TEST_F(StateOpsTest, SetLastBallOwnerIfPlayerAnswersTheRecordTest) {
    set_slot(1, 4);
    EXPECT_EQ(call_guest(gva::SetLastBallOwnerIfPlayer, {kExtra}), 0u);
    EXPECT_EQ(call_guest(gva::SetLastBallOwnerIfPlayer, {0}), 0u);
    EXPECT_EQ(slot(1), 4u);
    EXPECT_EQ(call_guest(gva::SetLastBallOwnerIfPlayer, {player(19)}), 1u);
    EXPECT_EQ(call_guest(gva::GetLastBallOwner, {}), 19u);
}

// Slots 3 and 4 take the index or -1; marker 2 is then reset with slot 3 as it stands, for slot 4
// too. Slots 6 and 7 take word +0 of any address.
TEST_F(StateOpsTest, SlotSettersAndMarkerTwo) {
    std::vector<uint32_t> slot3_at_reset;
    calls.fake(gva::ResetMarker2, 1, [&](const GuestCall&) {
        slot3_at_reset.push_back(slot(3));
        return 0u;
    });
    call_guest_v(gva::SetMatchSlot3, {player(9)});
    call_guest_v(gva::SetMatchSlot4, {player(16)});
    call_guest_v(gva::SetMatchSlot4, {0});
    call_guest_v(gva::SetMatchSlot3, {0});
    EXPECT_EQ(slot(4), kNoPlayer);
    EXPECT_EQ(slot(3), kNoPlayer);
    const auto resets = calls.of(gva::ResetMarker2);
    ASSERT_EQ(resets.size(), 4u);
    const uint32_t want[] = {9, 9, 9, kNoPlayer};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(resets[i].word(0), want[i]) << i;
        EXPECT_EQ(slot3_at_reset[i], want[i]) << i;  // stored before the reset
    }
    EXPECT_EQ(resets[0].return_va, gva::SetMatchSlot3);
    EXPECT_EQ(resets[1].return_va, gva::SetMatchSlot4);

    call_guest_v(gva::SetMatchSlot4, {player(16)});
    EXPECT_EQ(call_guest(gva::GetMatchSlot4, {}), 16u);
    EXPECT_EQ(calls.of(gva::ResetMarker2).back().word(0), kNoPlayer);  // slot 3, not slot 4

    store32(kScratch, 0xABCD);
    call_guest_v(gva::SetMatchSlot6, {player(5)});
    call_guest_v(gva::SetMatchSlot7, {kScratch});
    EXPECT_EQ(call_guest(gva::GetMatchSlot6, {}), 5u);
    EXPECT_EQ(call_guest(gva::GetMatchSlot7, {}), 0xABCDu);
    call_guest_v(gva::SetMatchSlot7, {kExtra});
    EXPECT_EQ(slot(7), 0u);
}

TEST_F(StateOpsTest, PossessionTicksAboveIsASignedGreaterThan) {
    const struct {
        uint32_t ticks, n, above;
    } cases[] = {{30, 30, 0}, {31, 30, 1}, {29, 30, 0}, {0, 0xFFFFFFFF, 1}, {0xFFFFFFFF, 0, 0}, {0x80000000, 5, 0}};
    for (const auto& c : cases) {
        set_slot(kTickSlot, c.ticks);
        EXPECT_EQ(call_guest(gva::PossessionTicksAbove, {c.n}), c.above) << c.ticks << " " << c.n;
    }
}

TEST_F(StateOpsTest, BallFlagWord) {
    store32(kBallFlags, 0x71);
    EXPECT_EQ(call_guest(gva::TestBallFlags, {0x40}), 0x40u);  // the bit, not 1
    EXPECT_EQ(call_guest(gva::TestBallFlags, {0x0E}), 0u);
    EXPECT_EQ(call_guest(gva::ClearBallFlags, {0x70}), ~0x70u);  // the complement of the mask
    EXPECT_EQ(load32(kBallFlags), 0x01u);
    EXPECT_EQ(call_guest(gva::ClearBallFlags, {0}), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kBallFlags), 0x01u);
    EXPECT_EQ(call_guest(gva::SetBallFlags, {0x300}), 0x301u);  // the new word
    EXPECT_EQ(load32(kBallFlags), 0x301u);
}

TEST_F(StateOpsTest, TestGameFlagsWantsEveryBitOfTheMask) {
    store32(kGameFlagWord, 0x10000006);
    const struct {
        uint32_t mask, set;
    } cases[] = {{0, 1}, {2, 1}, {0x10000002, 1}, {0x10000006, 1}, {0x10000008, 0}, {1, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(call_guest(gva::TestGameFlags, {c.mask}), c.set) << std::hex << c.mask;
    store32(kGameFlagWord, 0);
    EXPECT_EQ(call_guest(gva::TestGameFlags, {0}), 1u);
    EXPECT_EQ(call_guest(gva::GetGameFlags, {}), 0u);
}

TEST_F(StateOpsTest, OwnerAndSideWithoutTheBall) {
    set_slot(0, 13);
    const struct {
        GuestVa player;
        uint32_t side, owner, without_ball;
    } cases[] = {
        {player(13), 1, 1, 0},  // the owner: 0 whatever the side
        {player(13), 0, 1, 0},
        {player(14), 1, 0, 1},  // a team-mate of the owner
        {player(2), 1, 0, 0},   // the other side
        {player(2), 0, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_guest(gva::IsBallOwner, {c.player}), c.owner);
        EXPECT_EQ(call_guest(gva::IsSidePlayerWithoutBall, {c.player, c.side}), c.without_ball)
            << std::hex << c.player << " " << c.side;
    }
    set_slot(0, kNoPlayer);
    EXPECT_EQ(call_guest(gva::IsBallOwner, {player(0)}), 0u);
    EXPECT_EQ(call_guest(gva::IsSidePlayerWithoutBall, {player(0), 0}), 1u);
}

// With a spy at each callee the tests run in place (the owner's getter, the side's getter, and
// IsBallOwner for the side test), every call is still made, with its argument and its return
// address, in the guest's order, and the answers stay; the stack pointer and ebp come back.
TEST_F(StateOpsTest, OwnerTestsCallASpyAtEachCallee) {
    set_slot(0, 13);
    using match_test::CallSpy;
    for (const GuestVa spied : {gva::GetBallOwner, gva::GetPlayerSide, gva::IsBallOwner}) {
        CallSpy spy(spied, 1);
        const uint32_t esp = cpu.esp, ebp = cpu.ebp;
        EXPECT_EQ(call_guest(gva::IsSidePlayerWithoutBall, {player(14), 1}), 1u);
        EXPECT_EQ(call_guest(gva::IsSidePlayerWithoutBall, {player(13), 1}), 0u);  // the owner: no side asked
        EXPECT_EQ(call_guest(gva::IsSidePlayerWithoutBall, {player(2), 1}), 0u);
        EXPECT_EQ(call_guest(gva::IsBallOwner, {player(13)}), 1u);
        EXPECT_EQ(cpu.esp, esp);
        EXPECT_EQ(cpu.ebp, ebp);
        if (spied == gva::GetPlayerSide) {
            ASSERT_EQ(spy.calls().size(), 2u);
            EXPECT_EQ(spy.calls()[0].word(0), player(14));
            EXPECT_EQ(spy.calls()[1].word(0), player(2));
            for (const GuestCall& c : spy.calls()) EXPECT_EQ(c.return_va, gva::IsSidePlayerWithoutBall);
        } else if (spied == gva::IsBallOwner) {
            ASSERT_EQ(spy.calls().size(), 4u);  // the last one the test's own call
            EXPECT_EQ(spy.calls()[1].word(0), player(13));
            for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(spy.calls()[i].return_va, gva::IsSidePlayerWithoutBall);
        } else {
            ASSERT_EQ(spy.calls().size(), 4u);
            for (const GuestCall& c : spy.calls()) EXPECT_EQ(c.return_va, gva::IsBallOwner);
        }
    }
}

// The stack below the caller as the side test leaves it, its callees in place or each called
// through a spy: the last call's frame (GetPlayerSide's, or GetBallOwner's under the owner's
// test) over the first's, word for word.
TEST_F(StateOpsTest, SideTestLeavesTheStackWordsOfItsCalls) {
    set_slot(0, 13);
    for (const GuestVa record : {player(14), player(13)}) {
        std::vector<uint32_t> in_place;
        for (const GuestVa spied : {GuestVa{0}, gva::GetBallOwner, gva::GetPlayerSide, gva::IsBallOwner}) {
            SCOPED_TRACE(testing::Message() << std::hex << "record " << record << ", spy at " << spied);
            test_guest_clear(cpu.esp - 64, 64);
            std::optional<match_test::CallSpy> spy;
            if (spied != 0) spy.emplace(spied, 1);
            call_guest(gva::IsSidePlayerWithoutBall, {record, 1});
            const std::vector<uint32_t> below = words(cpu.esp - 48, 12);
            if (spied == 0)
                in_place = below;
            else
                EXPECT_EQ(below, in_place);
        }
        EXPECT_EQ(in_place[11 - 4], record);  // the first call's argument, below the return address and saved ebp
    }
}

// Near either end of the window: a stack whose frames reach past 4 GB (the side argument at
// address 0) or below address 0, and a record whose side word wraps to the bottom of the window,
// give the answers and leave the stack words that the calls made as written (a spy at the side's
// getter) give.
TEST_F(StateOpsTest, SideTestWithFramesOrRecordsThatWrap) {
    set_slot(0, 13);
    constexpr GuestVa kHighRecord = 0xFFFFFF00u;
    constexpr GuestVa kHighSide = kHighRecord + player_record::kSide;  // 0x1B0
    store32(kHighRecord + player_record::kOwnIndex, 14);
    store32(kHighSide, 1);
    const uint32_t esp = cpu.esp;
    const struct {
        uint32_t esp;
        GuestVa record;
        uint32_t side, without_ball;
    } cases[] = {
        {0x4, player(14), 1, 1},  // the entry's esp 0xFFFFFFF8
        {0x4, player(13), 1, 0},
        {0x4, player(2), 1, 0},
        {0x20, player(14), 1, 1},  // the callees' frames below address 0
        {0x20, player(2), 0, 1},
        {esp, kHighRecord, 1, 1},
        {esp, kHighRecord, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "esp " << c.esp << ", record " << c.record << ", side " << c.side);
        std::vector<uint32_t> as_written;
        for (const bool spied : {true, false}) {
            cpu.esp = c.esp;
            for (uint32_t i = 0; i < 12; ++i) store32(c.esp - 48 + 4 * i, 0);
            std::optional<match_test::CallSpy> spy;
            if (spied) spy.emplace(gva::GetPlayerSide, 1);
            EXPECT_EQ(call_guest(gva::IsSidePlayerWithoutBall, {c.record, c.side}), c.without_ball) << spied;
            EXPECT_EQ(cpu.esp, c.esp);
            const std::vector<uint32_t> below = words(c.esp - 48, 12);
            if (spied)
                as_written = below;
            else
                EXPECT_EQ(below, as_written);
        }
        EXPECT_EQ(as_written[11 - 4], c.record);
    }
    cpu.esp = esp;
    store32(kHighRecord, 0);
    store32(kHighSide, 0);
}

// The four words of the ball position below the block, y lowered and rounded to single at its
// store; the ball itself unchanged.
TEST_F(StateOpsTest, LoweredBallPosition) {
    fill_pattern(kLoweredBallPos, 16);
    const float lowering = f(kLowering);
    for (float y : {4.0f, 16777216.0f, 1.0e-3f, -0.0f}) {
        put_vec(kVec0, -1234.5f, y, 0.125f, 0.5f);
        const auto ball = words(kVec0, 4);
        EXPECT_EQ(call_guest(gva::GetLoweredBallPos, {}), kLoweredBallPos);
        const float lowered = static_cast<float>(static_cast<double>(y) - lowering);
        EXPECT_EQ(words(kLoweredBallPos, 4), (std::vector<uint32_t>{ball[0], fw(lowered), ball[2], ball[3]})) << y;
        EXPECT_EQ(words(kVec0, 4), ball);
    }
}
}  // namespace
