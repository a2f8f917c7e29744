/*
 * Checks how a free list gives memory back. A list keeps its blocks in a chain and its free
 * entries on a stack; a purge sorts the free entries by address, releases the blocks that are
 * wholly free and answers the bytes released. The helpers create a list, take and return entries
 * and walk the chain, so the tests can compare the state around a purge. The later tests cover the
 * sum over several lists and the address order that the sort depends on.
 */
#include <algorithm>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace engine_test;

GUEST_EXTERN(EngFreeListCreate, 0x1B978C)
GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)
GUEST_EXTERN(EngFreeListPurge, 0x1B9AF3)
GUEST_EXTERN(EngFreeListCompareAddr, 0x1B9B5C)
GUEST_EXTERN(EngReleaseUnusedMemory, 0x1B9DE2)

namespace {
class PurgeTest : public EngineTest {
protected:
    static GuestVa make(uint32_t size, uint32_t per_block) { return call_guest(gva::EngFreeListCreate, {size, per_block, 4}); }
    static GuestVa take(GuestVa list) { return call_guest(gva::EngFreeListAlloc, {list}); }
    static void give(GuestVa list, GuestVa e) { call_guest(gva::EngFreeListFree, {list, e}); }
    // Follows the chain from the list's word at 8 through the first word of each block until 0.
    // The result is in chain order, not sorted.
    static std::vector<GuestVa> blocks(GuestVa list) {
        std::vector<GuestVa> v;
        for (GuestVa b = load32(list + 8); b != 0; b = load32(b)) v.push_back(b);
        return v;
    }
    // Takes count entries (in the list's order of handing out).
    static std::vector<GuestVa> take_n(GuestVa list, unsigned count) {
        std::vector<GuestVa> v;
        for (unsigned i = 0; i < count; ++i) v.push_back(take(list));
        return v;
    }
};

TEST_F(PurgeTest, EmptyStackReturnsZeroWithoutSorting) {
    // The fake sort only counts. Neither purge has a free entry to sort: the list is new at first,
    // then both entries of its block are taken.
    unsigned sorts = 0;
    ScopedFake sort(gva::CrtQsort, [&] {
        ++sorts;
        ret();
    });
    const GuestVa list = make(8, 2);
    EXPECT_EQ(call_guest(gva::EngFreeListPurge, {list}), 0u);
    take_n(list, 2);
    EXPECT_EQ(call_guest(gva::EngFreeListPurge, {list}), 0u);
    EXPECT_EQ(sorts, 0u);
    EXPECT_EQ(blocks(list).size(), 1u);
}

TEST_F(PurgeTest, ReleasesOnlyWhollyFreeBlocksAndRelinksTheChain) {
    const GuestVa list = make(8, 2);  // block size 8 x 2 + 4 + 3 = 23
    const std::vector<GuestVa> e = take_n(list, 6);
    std::vector<GuestVa> by_address = blocks(list);
    std::sort(by_address.begin(), by_address.end());
    ASSERT_EQ(by_address.size(), 3u);
    // The chain word comes first in a block, so entries are strictly above the block address, here
    // at block + 4 and block + 12.
    auto in_block = [&](GuestVa entry, GuestVa block) { return entry > block && entry < block + 23; };
    // Free both entries of the middle block and one of the highest.
    std::vector<GuestVa> kept;
    for (GuestVa x : e) {
        // The middle block becomes wholly free; the highest gets back only its first entry and has
        // to stay.
        if (in_block(x, by_address[1]) || x == by_address[2] + 4)
            give(list, x);
        else
            kept.push_back(x);
    }
    ASSERT_EQ(kept.size(), 3u);
    // The mark comes from the entry's own address, so an overwritten entry shows after the purge.
    for (GuestVa x : kept) store32(x, 0xC0DE0000 | (x & 0xFFFF));
    const uint32_t live = live_blocks();

    EXPECT_EQ(call_guest(gva::EngFreeListPurge, {list}), 23u);
    EXPECT_EQ(blocks(list), (std::vector<GuestVa>{by_address[0], by_address[2]})) << "ascending, middle gone";
    // The word at 28 counts taken and free entries alike: two blocks of two remain.
    EXPECT_EQ(load32(list + 28), 4u);
    EXPECT_EQ(live_blocks(), live - 1);
    for (GuestVa x : kept) EXPECT_EQ(load32(x), 0xC0DE0000 | (x & 0xFFFF)) << "taken entries stay valid";
    // One free entry left, in the highest block; then the list grows again.
    const GuestVa next = take(list);
    EXPECT_TRUE(in_block(next, by_address[2]));
    // The last free entry is gone, so this take adds a block and the count goes from 4 to 6.
    EXPECT_NE(take(list), 0u);
    EXPECT_EQ(load32(list + 28), 6u);
}

TEST_F(PurgeTest, AfterAPurgeTheHighestFreeAddressComesFirst) {
    const GuestVa list = make(8, 4);
    const std::vector<GuestVa> e = take_n(list, 4);
    // e[0] stays taken, which keeps the block, so the purge changes only the order of the stack.
    give(list, e[1]);
    give(list, e[3]);
    give(list, e[2]);  // stack: e1, e3, e2 -> the next take would be e2
    EXPECT_EQ(call_guest(gva::EngFreeListPurge, {list}), 0u);
    EXPECT_EQ(take(list), e[3]);
    EXPECT_EQ(take(list), e[2]);
    EXPECT_EQ(take(list), e[1]);
}

TEST_F(PurgeTest, ReleaseUnusedMemorySumsOverEveryList) {
    EXPECT_EQ(call_guest(gva::EngReleaseUnusedMemory, {}), 0u) << "empty chain";
    const GuestVa a = make(8, 2), b = make(4, 3), c = make(4, 1);
    for (GuestVa x : take_n(a, 4)) give(a, x);  // two blocks of 23 bytes
    for (GuestVa x : take_n(b, 3)) give(b, x);  // one block of 4 x 3 + 4 + 3 = 19
    take(c);                                     // nothing free
    EXPECT_EQ(call_guest(gva::EngReleaseUnusedMemory, {}), 2u * 23 + 19);
    EXPECT_EQ(call_guest(gva::EngReleaseUnusedMemory, {}), 0u);
}

// Free addresses are ordered unsigned: a signed difference puts addresses 2 GB or more above
// the others first, and the wholly free lower block is then never found.
TEST_F(PurgeTest, AddressesMoreThanTwoGigabytesApartSortUnsigned) {
    EXPECT_EQ(static_cast<int32_t>(call_guest(gva::EngFreeListCompareAddr, {kScratch, kScratch + 4})), 0);
    // The difference wraps to 0x80000000 in both directions, negative each time, so a comparator
    // answering the signed difference would fail the second check below.
    store32(kScratch, 0x10000000);
    store32(kScratch + 4, 0x90000000);
    EXPECT_LT(static_cast<int32_t>(call_guest(gva::EngFreeListCompareAddr, {kScratch, kScratch + 4})), 0);
    EXPECT_GT(static_cast<int32_t>(call_guest(gva::EngFreeListCompareAddr, {kScratch + 4, kScratch})), 0);

    // Blocks of 19 bytes at 0x10000000 and 0xA0000000; everything else from the fixture's heap.
    std::vector<GuestVa> far_blocks = {0x10000000, 0xA0000000};
    GuestFn heap_malloc = nullptr, heap_free = nullptr;
    // The first two requests for 19 bytes, the block size 4 x 3 + 4 + 3, get the far addresses.
    ScopedFake far_malloc(gva::CrtMalloc, [&] {
        if (stack_arg32(0) != 19 || far_blocks.empty()) return heap_malloc();
        answer_eax(far_blocks.front());
        far_blocks.erase(far_blocks.begin());
        ret();
    });
    // The heap did not hand out the far addresses, so freeing one must not reach it.
    ScopedFake far_free(gva::CrtFree, [&] {
        if (stack_arg32(0) < 0x10000000) return heap_free();
        ret();
    });
    // The fakes hold these two by reference and call through them, so they must be set before the
    // first list call.
    heap_malloc = far_malloc.previous();
    heap_free = far_free.previous();

    const GuestVa list = make(4, 3);
    const std::vector<GuestVa> e = take_n(list, 6);
    ASSERT_EQ(e[0], 0x10000004u);
    ASSERT_EQ(e[3], 0xA0000004u);
    // The lower block becomes wholly free, the upper one only by a third. e[0] - e[3] is
    // 0x70000000, positive as a signed number, which would sort e[3] first.
    give(list, e[0]);
    give(list, e[1]);
    give(list, e[2]);
    give(list, e[3]);
    EXPECT_EQ(call_guest(gva::EngFreeListPurge, {list}), 19u) << "the wholly free block at 0x10000000";
    EXPECT_EQ(load32(list + 8), 0xA0000000u);
    EXPECT_EQ(load32(0xA0000000), 0u);
}
}  // namespace
