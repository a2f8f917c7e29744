// The move pickers by sector and by fixed table: which record is measured and which is set, the
// sector's table, the draw over 8-, 12- and 16-byte entries, the leave-out bit after the state,
// the paired draw of the fourth leave-out picker, slot 7's guard, and the entries inside two walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kLeaveOut = 0x8;

class MovePickersTest : public MovePickerTest {
protected:
    // Whether the leave-out bit follows the state change.
    bool left_out_after_state(GuestVa p) const {
        const std::vector<GuestVa> order = calls.order();
        const auto state = std::find(order.begin(), order.end(), gva::SetPlayerState);
        const auto flag = std::find(order.begin(), order.end(), gva::ObjSetFlags2);
        return (load32(p + kFlags2) & kLeaveOut) != 0 && flag != order.end() && state < flag;
    }
};

TEST_F(MovePickersTest, SectorPickersMeasureTheTargetAndSetTheSecondArgument) {
    struct Picker {
        GuestVa routine, pointers;
        bool leave;
    };
    const Picker pickers[] = {
        {gva::PickMoveBySector, 0x290DDC, false},          {gva::PickMoveBySectorLeaveOutA, 0x290C20, true},
        {gva::PickMoveBySectorLeaveOutB, 0x290CA8, true},  {gva::PickMoveBySectorLeaveOutC, 0x290D30, true},
        {gva::PickMoveBySectorLeaveOutD, 0x290E70, true},
    };
    const GuestVa target = player(14), p = player(3);
    for (const Picker& k : pickers) {
        for (uint32_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(testing::Message() << std::hex << k.routine << " sector " << s);
            move_table(sector_table(k.pointers, s), 12, {{2, 100 + s, 0}, {3, 200 + s, 40 + s}});
            sector = s;
            store32(p + kFlags2, 0);
            store32(target + kFlags2, 0);
            EXPECT_EQ(pick(k.routine, {target, p}, {2}), (std::vector<StateCall>{{p, 200 + s, 0, 40 + s, 1}}));
            EXPECT_EQ(random.bounds, (std::vector<uint32_t>{5}));
            EXPECT_EQ(the_ask(), (std::array<GuestVa, 4>{gva::TargetSectorByHeading, p, target + kPosition, p + kPosition}));
            EXPECT_EQ(left_out_after_state(p), k.leave);
            EXPECT_EQ(load32(target + kFlags2), 0u);
        }
    }
}

TEST_F(MovePickersTest, TheDrawOverEachEntrySize) {
    struct Table {
        GuestVa routine, va;
        uint32_t stride;
        bool two_args;
    };
    const GuestVa p = player(5);
    set_slot(7, 9);
    sector = 2;
    const Table tables[] = {
        {gva::PickMoveTowardBallVec5, sector_table(0x290EC8, 2), 8, false},
        {gva::PickMoveBySector, sector_table(0x290DDC, 2), 12, true},
        {gva::PickFixedTableStateA, 0x292038, 16, false},
        {gva::PickFixedTableStateB, 0x292078, 16, false},
        {gva::PickFixedTableStateC, 0x291FE8, 16, false},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(testing::Message() << std::hex << t.routine);
        const auto run = [&](uint32_t r) {
            return t.two_args ? pick(t.routine, {player(16), p}, {r}) : pick(t.routine, {p}, {r});
        };
        // {0, 5}: always the second; {4, 0, 1}: r + 1 = 1..4 the first, 5 the third.
        move_table(t.va, t.stride, {{0, 301, 0}, {5, 302, 0}});
        for (const uint32_t r : {0u, 4u}) EXPECT_EQ(run(r), (std::vector<StateCall>{{p, 302, 0, 0, 1}}));
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{5}));
        move_table(t.va, t.stride, {{4, 401, 0}, {0, 402, 0}, {1, 403, 0}});
        for (const uint32_t r : {0u, 3u, 4u})
            EXPECT_EQ(run(r), (std::vector<StateCall>{{p, r < 4 ? 401u : 403u, 0, 0, 1}})) << r;
        // A table with no weight draws and sets nothing.
        move_table(t.va, t.stride, {{0, 501, 0}});
        EXPECT_TRUE(run(0).empty());
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{0}));
    }
}

TEST_F(MovePickersTest, LeaveOutDPairedDrawAndSlotSevenGuard) {
    const GuestVa p = player(8);
    // Bit 0x80: one draw of 100, no sector, the leave-out bit still set.
    for (const auto& [r, state] : {std::pair{49u, 279u}, {50u, 280u}}) {
        store32(p + kFlags, 0x80);
        store32(p + kFlags2, 0);
        EXPECT_EQ(pick(gva::PickMoveBySectorLeaveOutD, {player(19), p}, {r}), (std::vector<StateCall>{{p, state, 0, 0, 1}}));
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100}));
        EXPECT_TRUE(asks.empty());
        EXPECT_TRUE(left_out_after_state(p));
    }
    // Slot 7 empty: nothing after IsPlayer, nothing drawn.
    set_slot(7, kNoPlayer);
    EXPECT_TRUE(pick(gva::PickMoveTowardBallVec5, {p}, {}).empty());
    EXPECT_TRUE(calls.calls().empty());
    // Slot 7 held: the sector of the ball's vector 5 as the player heads.
    set_slot(7, 2);
    sector = 1;
    move_table(sector_table(0x290EC8, 1), 8, {{1, 610, 0}});
    EXPECT_EQ(pick(gva::PickMoveTowardBallVec5, {p}, {0}), (std::vector<StateCall>{{p, 610, 0, 0, 1}}));
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].target, call_guest(gva::GetBallVec5, {}));
    EXPECT_EQ(asks[0].from, p + kPosition);
}

// The entries inside the walks of PickMoveBySectorLeaveOutB (its next entry), PickFixedTableStateC
// (its subtraction of the entry at eax) and PickMoveTowardGoalB (its next entry), entered on a
// frame as the picker leaves it after the first entry, end as the picker's own walk does.
TEST_F(MovePickersTest, EntriesInsideTheWalksFinishThePick) {
    struct Entry {
        GuestVa picker, entry, table;
        uint32_t stride;
        std::vector<uint32_t> args;
        uint32_t locals_at;  // the walk's locals: table at ebp - n, r at - n - 4, index at - n - 8
        bool leave;
        uint32_t eax;        // the entry's byte offset where the entry takes it
    };
    const GuestVa p = player(6);
    sector = 3;
    const Entry entries[] = {
        {gva::PickMoveBySectorLeaveOutB, gva::PickMoveBySectorLeaveOutBNext, sector_table(0x290CA8, 3), 12,
         {player(17), p}, 4, true, 0},
        {gva::PickFixedTableStateC, gva::PickFixedTableStateCSubtract, 0x291FE8, 16, {p}, 4, false, 16},
        {gva::PickMoveTowardGoalB, gva::PickMoveTowardGoalBNext, sector_table(0x2910B0, 3), 8, {p}, 20, false, 0},
    };
    for (const Entry& c : entries) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry);
        move_table(c.table, c.stride, {{2, 701, 7}, {3, 702, 8}, {4, 703, 9}});
        for (const uint32_t r : {1u, 3u, 7u}) {  // r + 1 = 2 the first, 4 the second, 8 the third
            // The picker's own path.
            store32(p + kFlags2, 0);
            std::vector<StateCall> own = c.args.size() == 2 ? pick(c.picker, {c.args[0], c.args[1]}, {r})
                                                            : pick(c.picker, {c.args[0]}, {r});
            const uint32_t expect = r == 1 ? 701 : r == 3 ? 702 : 703;
            ASSERT_EQ(own, (std::vector<StateCall>{{p, expect, 0, c.stride == 12 ? expect - 694 : 0, 1}}));
            if (r == 1) continue;  // the entries start after the first entry's weight
            // The frame as the picker leaves it: after the first entry, r + 1 - 2 still above 0.
            store32(p + kFlags2, 0);
            states.clear();
            calls.clear();
            const uint32_t top = kStackTop - 0x200, old_ebp = 0x1234, back = 0x00ABCDEF;
            cpu.esp = top;
            for (auto a = c.args.rbegin(); a != c.args.rend(); ++a) push32(*a);
            push32(back);
            push32(old_ebp);
            set_ebp(cpu.esp);
            cpu.esp -= c.locals_at + 8;
            store32(cpu.ebp - c.locals_at, c.table);
            store32(cpu.ebp - c.locals_at - 4, r + 1 - 2);
            store32(cpu.ebp - c.locals_at - 8, c.eax / c.stride == 1 ? 1 : 0);
            cpu.eax = c.eax;
            dispatch_lookup(c.entry)();
            EXPECT_EQ(cpu.esp, top - 4 * static_cast<uint32_t>(c.args.size())) << "returned to the picker's caller";
            EXPECT_EQ(cpu.ebp, old_ebp);
            EXPECT_EQ(states, own);
            EXPECT_EQ(left_out_after_state(p), c.leave);
        }
    }
    // A frame whose r runs past the table's end chooses nothing, and the picker still ends.
    move_table(sector_table(0x290CA8, 3), 12, {{2, 701, 7}});
    store32(p + kFlags2, 0);
    states.clear();
    const uint32_t top = kStackTop - 0x200;
    cpu.esp = top;
    push32(p);
    push32(player(17));
    push32(0x00ABCDEF);
    push32(0x1234);
    set_ebp(cpu.esp);
    cpu.esp -= 12;
    store32(cpu.ebp - 4, sector_table(0x290CA8, 3));
    store32(cpu.ebp - 8, 1000);
    store32(cpu.ebp - 12, 0xFFFFFFFF);
    dispatch_lookup(gva::PickMoveBySectorLeaveOutBTest)();
    EXPECT_EQ(cpu.esp, top - 8);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(load32(p + kFlags2), kLeaveOut);
}
}  // namespace
