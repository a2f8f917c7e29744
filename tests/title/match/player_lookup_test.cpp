// Records found from other words: the pointer test over the 22 record starts, the records of the
// match slots (an empty slot asks no one, any other index goes to GetPlayer), and the ball
// owner's side against a record's.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

class PlayerLookupTest : public MatchTest {};

TEST_F(PlayerLookupTest, IsPlayerKnowsOnlyTheTwentyTwoRecordStarts) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) EXPECT_EQ(call_guest(gva::IsPlayer, {player(i)}), 1u) << i;
    EXPECT_EQ(call_guest(gva::IsPlayer, {0x34E350 + 800 * 21}), 1u);
    for (GuestVa not_a_record : {GuestVa{0x34E350 + 800 * 22}, kExtra, GuestVa{0x34E350 + 4}, GuestVa{0x34E350 - 800},
                                 GuestVa{0}, GuestVa{player(7) + 799}})
        EXPECT_EQ(call_guest(gva::IsPlayer, {not_a_record}), 0u) << std::hex << not_a_record;
}

// The slot getters read their slot through the slot's own getter.
struct SlotGetter {
    GuestVa routine;
    uint32_t slot;
};
constexpr SlotGetter kSlotGetters[] = {
    {gva::GetBallOwnerPlayer, 0}, {gva::GetMatchSlot3Player, 3}, {gva::GetMatchSlot4Player, 4},
    {gva::GetMatchSlot7Player, 7}, {gva::GetMatchSlot6Player, 6},
};

TEST_F(PlayerLookupTest, EmptySlotAsksNoOne) {
    for (const SlotGetter& g : kSlotGetters) {
        CallRecorder log;
        log.forbid(gva::GetPlayer, "GetPlayer");
        set_slot(g.slot, kNoPlayer);
        cpu.eax = 0x1234;
        EXPECT_EQ(call_guest(g.routine, {}), 0u) << g.slot;
    }
}

TEST_F(PlayerLookupTest, AnyOtherSlotWordGoesToGetPlayer) {
    const GuestFn get_player = dispatch_lookup(gva::GetPlayer);
    for (const SlotGetter& g : kSlotGetters) {
        std::vector<uint32_t> asked;
        ScopedFake spy(gva::GetPlayer, [&] {
            asked.push_back(stack_arg32(0));
            pass_on(get_player);
        });
        const struct {
            uint32_t index;
            GuestVa record;
        } cases[] = {{0, player(0)}, {21, player(21)}, {25, 0}, {22, 0}, {0xFFFFFFFE, 0}};
        for (const auto& c : cases) {
            set_slot(g.slot, c.index);
            EXPECT_EQ(call_guest(g.routine, {}), c.record) << g.slot << " " << c.index;
        }
        EXPECT_EQ(asked, (std::vector<uint32_t>{0, 21, 25, 22, 0xFFFFFFFE})) << g.slot;
    }
}

TEST_F(PlayerLookupTest, BallOwnerOnPlayerSide) {
    // No owner: 0 for every record, the extra one too.
    for (uint32_t i = 0; i < kPlayerCount; ++i) EXPECT_EQ(call_guest(gva::BallOwnerOnPlayerSide, {player(i)}), 0u) << i;
    EXPECT_EQ(call_guest(gva::BallOwnerOnPlayerSide, {kExtra}), 0u);

    // Player 14 owns: side 1 records answer 1; slot 0 is read twice (once more through the owner's
    // record) and the owner's side through GetPlayerSide.
    set_slot(0, 14);
    const GuestFn owner = dispatch_lookup(gva::GetBallOwner), side = dispatch_lookup(gva::GetPlayerSide);
    unsigned owner_reads = 0;
    std::vector<uint32_t> side_of;
    ScopedFake count_owner(gva::GetBallOwner, [&] {
        ++owner_reads;
        pass_on(owner);
    });
    ScopedFake count_side(gva::GetPlayerSide, [&] {
        side_of.push_back(stack_arg32(0));
        pass_on(side);
    });
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        owner_reads = 0;
        side_of.clear();
        EXPECT_EQ(call_guest(gva::BallOwnerOnPlayerSide, {player(i)}), i >= kSideSize ? 1u : 0u) << i;
        EXPECT_EQ(owner_reads, 2u);
        EXPECT_EQ(side_of, std::vector<uint32_t>{player(14)});
    }
    EXPECT_EQ(call_guest(gva::BallOwnerOnPlayerSide, {kExtra}), 0u);
}
}  // namespace
