/*
 * Tests a guest allocator of fixed-size entries by calling its routines through call_guest and
 * reading its 40-byte header straight from guest memory. A list chains its blocks newest first and
 * keeps a stack of pointers to free entries; taking pops that stack and returning pushes onto it.
 * When the stack is empty, the next take adds a block and replaces the stack with one sized for
 * the entries of all blocks. The lists themselves form a ring headed at kFreeListChain. The last
 * tests cover the table of memory routines and the default calloc.
 */
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace engine_test;

GUEST_EXTERN(EngFreeListCreate, 0x1B978C)
GUEST_EXTERN(EngFreeListMake, 0x1B97AE)
GUEST_EXTERN(EngFreeListDestroy, 0x1B970A)
GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)
GUEST_EXTERN(EngFreeListForAll, 0x1B9E63)
GUEST_EXTERN(EngDefaultCalloc, 0x1B9F97)
GUEST_EXTERN(EngGetMemoryFuncs, 0x1B9700)

namespace {
constexpr GuestVa kCallback = 0x1C7000;

class FreeListTest : public EngineTest {
protected:
    static GuestVa make(uint32_t size, uint32_t per_block, uint32_t align) {
        return call_guest(gva::EngFreeListCreate, {size, per_block, align});
    }
    static GuestVa take(GuestVa list) { return call_guest(gva::EngFreeListAlloc, {list}); }
    static void give(GuestVa list, GuestVa e) { EXPECT_EQ(call_guest(gva::EngFreeListFree, {list, e}), list); }
    // Header words by offset: 0 stack base, 4 stack top, 8 newest block, 12 bytes per block, 16
    // entry size, 20 alignment mask, 24 entries per block, 28 entries in the blocks added so far,
    // 32 and 36 the links in the chain of lists.
    static uint32_t field(GuestVa list, uint32_t off) { return load32(list + off); }
    // The free stack from base to top.
    static std::vector<uint32_t> stack(GuestVa list) {
        std::vector<uint32_t> v;
        // The top points at the last pointer pushed, so the bound is inclusive. With nothing free
        // the top is base - 4 and the loop does not run.
        for (GuestVa p = field(list, 0); p <= field(list, 4); p += 4) v.push_back(load32(p));
        return v;
    }
};

TEST_F(FreeListTest, GeometryFromSizeCountAndAlignment) {
    const struct {
        uint32_t size, per_block, align;
        uint32_t entry, mask, block;
    } cases[] = {
        {10, 3, 0, 10, 0, 34},           // 0, 1 and -4 all count as 1
        {10, 3, 1, 10, 0, 34},
        {10, 3, 0xFFFFFFFC, 10, 0, 34},
        {10, 1, 8, 16, 7, 16 * 1 + 11},  // 16n + 11
        {10, 5, 8, 16, 7, 16 * 5 + 11},
        {60, 20, 16, 64, 15, 64 * 20 + 19},
    };
    for (const auto& c : cases) {
        // An alignment of 8 rounds 10 up to 16 and gives mask 7. A block then needs a 4-byte link
        // to the next block, the entries, and the mask again as slack for aligning the first one:
        // 16 * 5 + 4 + 7 = 91 bytes.
        const GuestVa list = make(c.size, c.per_block, c.align);
        ASSERT_NE(list, 0u);
        EXPECT_EQ(field(list, 16), c.entry) << c.size << "/" << c.align;
        EXPECT_EQ(field(list, 20), c.mask);
        EXPECT_EQ(field(list, 12), c.block);
        EXPECT_EQ(field(list, 24), c.per_block);
        EXPECT_EQ(field(list, 8), 0u) << "a new list has no block";
        EXPECT_EQ(field(list, 28), 0u);
        EXPECT_EQ(field(list, 4), field(list, 0) - 4) << "empty stack";
    }
}

TEST_F(FreeListTest, TakesAscendFromANewBlockAndReturnsAreLastInFirstOut) {
    const GuestVa list = make(10, 3, 8);
    const GuestVa a = take(list), b = take(list), c = take(list);
    const GuestVa block = field(list, 8);
    ASSERT_NE(block, 0u);
    // The first entry lies past the block's link word, rounded up to the alignment: a block at
    // 0x1000 would start its entries at (0x1000 + 11) & ~7 = 0x1008.
    EXPECT_EQ(a, (block + 4 + 7) & ~7u) << "the block's lowest entry";
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(c, a + 32);
    EXPECT_EQ(field(list, 4), field(list, 0) - 4) << "block used up";
    give(list, b);
    give(list, a);
    EXPECT_EQ(take(list), a);
    EXPECT_EQ(take(list), b);
}

TEST_F(FreeListTest, GrowthAddsABlockAndOneStackForAllEntries) {
    const GuestVa list = make(8, 2, 4);
    const GuestVa a0 = take(list), a1 = take(list);
    const GuestVa first_block = field(list, 8);
    allocations().clear();
    const uint32_t live = live_blocks();
    const GuestVa b0 = take(list);
    // The block is asked for first, 8 * 2 + 4 + 3 = 23 bytes, then a stack with room for both
    // blocks' four entries, 16 bytes.
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{8 * 2 + 4 + 3, (2 + 2) * 4}));
    EXPECT_EQ(live_blocks(), live + 1) << "the old stack is released";
    const GuestVa second_block = field(list, 8);
    EXPECT_NE(second_block, first_block);
    EXPECT_EQ(load32(second_block), first_block) << "newest block first";
    EXPECT_EQ(field(list, 28), 4u);
    EXPECT_EQ(stack(list), (std::vector<uint32_t>{b0 + 8})) << "only the new block's entries";
    EXPECT_NE(b0, a0);
    EXPECT_NE(b0, a1);
}

TEST_F(FreeListTest, ForAllVisitsTakenEntriesNewestBlockFirst) {
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    ScopedFake callback(kCallback, [&] {
        seen.emplace_back(stack_arg32(0), stack_arg32(1));
        ret();
    });
    const GuestVa list = make(12, 2, 4);
    EXPECT_EQ(call_guest(gva::EngFreeListForAll, {list, kCallback, 7}), list);
    EXPECT_TRUE(seen.empty()) << "no block";
    const GuestVa a0 = take(list), a1 = take(list), b0 = take(list), b1 = take(list);
    // One entry of each block is returned, leaving a0 and b1 taken. The walk leaves out free
    // entries, so b1 of the newer block is reported before a0.
    give(list, a1);
    give(list, b0);
    call_guest(gva::EngFreeListForAll, {list, kCallback, 7});
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{b1, 7}, {a0, 7}}));
    seen.clear();
    give(list, a0);
    give(list, b1);
    call_guest(gva::EngFreeListForAll, {list, kCallback, 7});
    EXPECT_TRUE(seen.empty()) << "every entry free";
}

TEST_F(FreeListTest, OutOfMemoryAtEachAllocationLeavesTheListUsable) {
    // Allocation n of make-then-grow: header 40, stack 4, block, grown stack.
    const struct {
        unsigned nth;
        uint32_t bytes;
    } cases[] = {{1, 40}, {2, 4}, {3, 6 * 3 + 4}, {4, 3 * 4}};
    for (const auto& c : cases) {
        take_error();
        const uint32_t live = live_blocks();
        // Counting starts here, so requests 1 and 2 fall in make, and 3 and 4 in the first take.
        // Cases 3 and 4 therefore get a valid list whose growth fails.
        fail_allocation(c.nth);
        GuestVa list = make(6, 3, 1);
        if (c.nth <= 2) {
            EXPECT_EQ(list, 0u);
            EXPECT_EQ(live_blocks(), live) << "nothing kept after failure " << c.nth;
            EXPECT_EQ(load32(kFreeListChain), kFreeListChain) << "not linked";
        } else {
            ASSERT_NE(list, 0u);
            EXPECT_EQ(take(list), 0u);
            EXPECT_EQ(field(list, 8), 0u);
            EXPECT_EQ(field(list, 28), 0u);
            EXPECT_EQ(field(list, 4), field(list, 0) - 4);
            // The header and the first stack remain. A block obtained before the stack request
            // failed must go back, or each such growth would leak one.
            EXPECT_EQ(live_blocks(), live + 2) << "the block is released again";
        }
        EXPECT_EQ(take_error(), (EngError{0, 0x80000013})) << c.nth;
        if (list != 0) {
            EXPECT_NE(take(list), 0u) << "usable once memory is back";
            call_guest(gva::EngFreeListDestroy, {list});
        }
        EXPECT_EQ(live_blocks(), live);
    }
}

TEST_F(FreeListTest, OutOfMemoryPassesTheByteCountToErrorCode) {
    std::vector<uint32_t> details;
    ScopedFake code(gva::EngErrorCode, [&] {
        details.push_back(stack_arg32(1));
        answer_eax(stack_arg32(0));
        ret();
    });
    const GuestVa list = make(6, 3, 1);
    fail_allocation(2);  // a growth: the block succeeds, its stack of 3 x 4 bytes fails
    EXPECT_EQ(take(list), 0u);
    fail_allocation(1);  // the block of 6 x 3 + 4 bytes
    EXPECT_EQ(take(list), 0u);
    fail_allocation(1);
    EXPECT_EQ(make(6, 3, 1), 0u);
    fail_allocation(2);
    EXPECT_EQ(make(6, 3, 1), 0u);
    EXPECT_EQ(details, (std::vector<uint32_t>{12, 22, 40, 4}));
}

TEST_F(FreeListTest, ChainRunsNewestFirstAndDestroyUnlinksAndReleasesAll) {
    const uint32_t live = live_blocks();
    const GuestVa a = make(4, 2, 1), b = make(4, 2, 1), c = make(4, 2, 1);
    // Each list carries its link at +32 and its back link at +36. Links point at the other list's
    // +32, not at its start, and the head's second word leads to the oldest list.
    EXPECT_EQ(load32(kFreeListChain), c + 32);
    EXPECT_EQ(load32(c + 32), b + 32);
    EXPECT_EQ(load32(b + 32), a + 32);
    EXPECT_EQ(load32(a + 32), kFreeListChain);
    EXPECT_EQ(load32(kFreeListChain + 4), a + 32);
    // Three takes at two entries per block give b two blocks. None is returned, so destroying has
    // to release both blocks, the stack and the header while entries are still taken.
    take(b);
    take(b);
    take(b);
    EXPECT_EQ(call_guest(gva::EngFreeListDestroy, {b}), 1u);
    EXPECT_EQ(load32(c + 32), a + 32);
    EXPECT_EQ(load32(a + 36), c + 32);
    call_guest(gva::EngFreeListDestroy, {a});
    call_guest(gva::EngFreeListDestroy, {c});
    EXPECT_EQ(load32(kFreeListChain), kFreeListChain);
    EXPECT_EQ(load32(kFreeListChain + 4), kFreeListChain);
    EXPECT_EQ(live_blocks(), live);
}

TEST_F(FreeListTest, SetMemoryFuncsInstallsARecordOrTheDefaultsAndEmptiesTheChain) {
    // Puts a list on the chain, so that finding the chain empty after the call means something.
    make(4, 2, 1);
    for (uint32_t i = 0; i < 4; ++i) store32(kScratch + 4 * i, 0x1C0000 + i);
    EXPECT_EQ(call_guest(gva::EngSetMemoryFuncs, {kScratch}), 1u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(kGlobals + 0x130 + 4 * i), 0x1C0000 + i);
    EXPECT_EQ(load32(kFreeListChain), kFreeListChain);
    EXPECT_EQ(call_guest(gva::EngSetMemoryFuncs, {0}), 1u);
    EXPECT_EQ(load32(kGlobals + 0x130), gva::CrtMalloc);
    EXPECT_EQ(load32(kGlobals + 0x134), gva::CrtFree);
    EXPECT_EQ(load32(kGlobals + 0x138), gva::CrtRealloc);
    EXPECT_EQ(load32(kGlobals + 0x13C), gva::EngDefaultCalloc);
    EXPECT_EQ(call_guest(gva::EngGetMemoryFuncs, {}), kGlobals + 0x130);
}

TEST_F(FreeListTest, DefaultCallocZeroesAndRefusesAnOverflowingProduct) {
    std::vector<uint32_t> fills;
    ScopedFake memset_(gva::CrtMemset, [&] {
        fills = {stack_arg32(0), stack_arg32(1), stack_arg32(2)};
        answer_eax(stack_arg32(0));
        ret();
    });
    const GuestVa p = call_guest(gva::EngDefaultCalloc, {3, 5});
    ASSERT_NE(p, 0u);
    EXPECT_EQ(fills, (std::vector<uint32_t>{p, 0, 15}));
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{15})) << "malloc directly, not the table";

    allocations().clear();
    fills.clear();
    // 0x10000 * 0x10001 is 0x100010000, which in 32 bits wraps to 0x10000. Allocating that would
    // hand out far less than was asked for, so the call must answer 0 first.
    EXPECT_EQ(call_guest(gva::EngDefaultCalloc, {0x10000, 0x10001}), 0u);
    EXPECT_TRUE(allocations().empty()) << "the wrapped size is never asked for";
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngDefaultCalloc, {2, 2}), 0u);
    EXPECT_TRUE(fills.empty());
    EXPECT_EQ(pending_error(), kNoError) << "records nothing";
}
}  // namespace
