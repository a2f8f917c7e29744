#include <gtest/gtest.h>

#include "host/core/dispatch_intact.h"
#include "host/core/translated.h"
#include "tests/support/fresh_process.h"
#include "tests/support/guest_window.h"
#include "title/common/title_code.h"

namespace {
void fake_a() {}
void fake_b() {}
}  // namespace

TEST(Dispatch, BothModesFindRowsAndRejectTheEdges) {
    if (!in_process_of_its_own()) return;  // the flat arrays are built once a run
    // Before the flat arrays are filled, lookups binary-search the derived rows.
    ASSERT_EQ(dispatch_flat_built(), 0);
    ASSERT_GT(g_dispatch_row_count, 0u);
    const GuestVa va = g_dispatch_rows[0].va;
    const GuestFn fn = g_dispatch_rows[0].fn;
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode ? "flat array" : "binary search");
        EXPECT_EQ(dispatch_lookup(va), fn);
        EXPECT_EQ(dispatch_lookup(va + 1), nullptr);
        EXPECT_EQ(dispatch_lookup(0x10FFF), nullptr);
        EXPECT_EQ(dispatch_lookup(0x230E26), nullptr);
        EXPECT_EQ(dispatch_lookup(0), nullptr);
        EXPECT_EQ(dispatch_lookup(0xFFFFFFFF), nullptr);
        for (uint32_t i = 0; i < g_dispatch_row_count; ++i)
            ASSERT_EQ(dispatch_lookup(g_dispatch_rows[i].va), g_dispatch_rows[i].fn);
        dispatch_build_flat();
        ASSERT_EQ(dispatch_flat_built(), 1);
    }
    dispatch_build_flat();  // built before: nothing changes
    EXPECT_EQ(dispatch_flat_built(), 1);
}

TEST(Dispatch, RowsAreStrictlyAscendingInsideTheTitleAndSyntheticRanges) {
    for (uint32_t i = 0; i < g_dispatch_row_count; ++i) {
        const GuestVa va = g_dispatch_rows[i].va;
        EXPECT_TRUE((va >= kTitleCodeFirst && va <= kTitleCodeLast) ||
                    (va >= kSyntheticFirstVa && va <= kSyntheticLastVa))
            << std::hex << va;
        if (i) {
            EXPECT_LT(g_dispatch_rows[i - 1].va, g_dispatch_rows[i].va);
        }
    }
}

TEST(Dispatch, ReplacePutsAFakeAndGivesBackThePrevious) {
    EXPECT_EQ(dispatch_replace(0x123456, fake_a), nullptr);
    EXPECT_EQ(dispatch_lookup(0x123456), fake_a);
    EXPECT_EQ(dispatch_replace(0x123456, fake_b), fake_a);
    EXPECT_EQ(dispatch_lookup(0x123456), fake_b);
    EXPECT_EQ(dispatch_replace(0x123456, nullptr), fake_b);
    EXPECT_EQ(dispatch_lookup(0x123456), nullptr);
    // Outside the table nothing changes.
    for (GuestVa outside : {0xFFFFu, 0x400000u}) {
        EXPECT_EQ(dispatch_replace(outside, fake_a), nullptr);
        EXPECT_EQ(dispatch_lookup(outside), nullptr);
    }
}

// The held forms of the title take the table as holding all their callees while every row's slot
// holds the row's routine: a fake at a row's address, or a removal, must end that until the row's
// routine is back, and binding a slot no row names must not.
TEST(Dispatch, RowsAreIntactOnlyWhileEveryRowsSlotHoldsItsRoutine) {
    if (!in_process_of_its_own()) return;  // the flat arrays are built once a run
    EXPECT_FALSE(dispatch_rows_intact());  // the flat arrays are not filled yet
    dispatch_build_flat();
    EXPECT_TRUE(dispatch_rows_intact());
    ASSERT_EQ(dispatch_lookup_rows(0x123456), nullptr);
    dispatch_replace(0x123456, fake_a);
    EXPECT_TRUE(dispatch_rows_intact());
    dispatch_replace(0x123456, nullptr);
    EXPECT_TRUE(dispatch_rows_intact());

    ASSERT_GT(g_dispatch_row_count, 1u);
    const DispatchRow a = g_dispatch_rows[0], b = g_dispatch_rows[g_dispatch_row_count - 1];
    dispatch_replace(a.va, fake_a);
    EXPECT_FALSE(dispatch_rows_intact());
    dispatch_replace(a.va, fake_b);  // one fake over another
    dispatch_replace(b.va, nullptr);
    dispatch_replace(b.va, nullptr);  // removed twice
    dispatch_replace(a.va, a.fn);
    EXPECT_FALSE(dispatch_rows_intact());
    dispatch_replace(b.va, b.fn);
    EXPECT_TRUE(dispatch_rows_intact());
    dispatch_replace(b.va, b.fn);  // put back twice
    EXPECT_TRUE(dispatch_rows_intact());
    dispatch_replace(b.va, fake_a);
    EXPECT_FALSE(dispatch_rows_intact());
}

// Library routines without a guest address sit in the synthetic range and are reached like
// any other: direct calls, indirect calls and fakes all go through the table.
GUEST_EXTERN(TestLibraryRoutine, 0xFE1FF000)

TEST(Dispatch, SyntheticRangeIsServedByTheTable) {
    static uint32_t seen;
    const GuestVa edges[] = {kSyntheticFirstVa, gva::TestLibraryRoutine, kSyntheticLastVa};
    for (GuestVa va : edges) {
        const GuestFn library = dispatch_replace(va, fake_a);  // a library routine may sit there
        EXPECT_EQ(dispatch_lookup(va), fake_a) << std::hex << va;
        EXPECT_EQ(dispatch_replace(va, library), fake_a);
    }
    for (GuestVa va : {kSyntheticFirstVa - 1, kSyntheticFirstVa + 2, kSyntheticLastVa + 1}) {
        EXPECT_EQ(dispatch_replace(va, fake_a), nullptr) << std::hex << va;
        EXPECT_EQ(dispatch_lookup(va), nullptr);
    }

    dispatch_replace(gva::TestLibraryRoutine, [] {
        seen = load32(cpu.esp);
        cpu.eax = 5;
        ret();
    });
    test_guest_window();
    cpu.esp = 0x18000;
    call(gva::TestLibraryRoutine, 0x06E000);
    EXPECT_EQ(seen, 0x06E000u);
    EXPECT_EQ(cpu.esp, 0x18000u);
    cpu.eax = 0;
    call_indirect(gva::TestLibraryRoutine, 0x06E100);
    EXPECT_EQ(seen, 0x06E100u);
    EXPECT_EQ(cpu.eax, 5u);
    EXPECT_EQ(cpu.esp, 0x18000u);
}
