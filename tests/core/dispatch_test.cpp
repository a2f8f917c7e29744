#include <gtest/gtest.h>

#include "host/core/translated.h"

namespace {
void fake_a() {}
void fake_b() {}
}  // namespace

TEST(Dispatch, BothModesFindRowsAndRejectTheEdges) {
    // Before the flat array exists, lookups binary-search the derived rows.
    ASSERT_EQ(g_dispatch_flat, nullptr);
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
        ASSERT_EQ(dispatch_build_flat(), 1);
    }
    EXPECT_EQ(dispatch_build_flat(), 1);  // built before
}

TEST(Dispatch, RowsAreStrictlyAscendingInsideTheTitleRange) {
    for (uint32_t i = 0; i < g_dispatch_row_count; ++i) {
        EXPECT_GE(g_dispatch_rows[i].va, kDispatchFirstVa);
        EXPECT_LE(g_dispatch_rows[i].va, kDispatchLastVa);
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
    EXPECT_EQ(dispatch_replace(0x10FFF, fake_a), nullptr);
    EXPECT_EQ(dispatch_lookup(0x10FFF), nullptr);
}
