/*
 * Exercises the engine's arena allocator in guest memory: create, alloc, free, resize and reset,
 * with refused memory and a long random sequence. An arena owns regions whose blocks form one
 * doubly linked chain; a region starts and ends with a zero-sized sentinel, and a free block also
 * has an entry in a separate table. The tests call the guest routines through small wrappers and
 * let check() compare chain and table. The expected numbers come from 32-byte headers and sizes
 * rounded up to 32: two sentinels and one block header take 96 bytes, so a region of 1024 leaves
 * 928.
 */
#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/driver/arena.h"

using namespace engine_test;
using namespace eng::arena;

GUEST_EXTERN(EngArenaCreate, 0x1C60CE)
GUEST_EXTERN(EngArenaDestroy, 0x1C605B)
GUEST_EXTERN(EngArenaReset, 0x1C5FAB)
GUEST_EXTERN(EngArenaAlloc, 0x1C588A)
GUEST_EXTERN(EngArenaFree, 0x1C5540)
GUEST_EXTERN(EngArenaResize, 0x1C5CD7)
GUEST_EXTERN(EngArenaResizeCallback, 0x1C5CAA)

namespace {
// A host copy of one block's state, valid until the next arena call. header is the address of the
// block header; the pointer a caller holds is header + kHeader.
struct Block {
    GuestVa header;
    uint32_t size;
    bool free;
};

class ArenaTest : public EngineTest {
protected:
    static GuestVa create(uint32_t size) { return call_guest(gva::EngArenaCreate, {size}); }
    static GuestVa alloc(GuestVa a, uint32_t n) { return call_guest(gva::EngArenaAlloc, {a, n}); }
    static void release(GuestVa a, GuestVa p) { call_guest_v(gva::EngArenaFree, {a, p}); }
    static GuestVa resize(GuestVa a, GuestVa p, uint32_t n) { return call_guest(gva::EngArenaResize, {a, p, n}); }
    // Reads the size from the header in front of p. This is the block's real size, which may
    // exceed the request: 700 bytes can sit in a block of 928.
    static uint32_t size_of(GuestVa p) { return load32(p - kHeader + kBlockSize); }
    static uint32_t regions(GuestVa a) {
        uint32_t n = 0;
        for (GuestVa r = load32(a + kFirstRegion); r; r = load32(r + kRegionNext)) ++n;
        return n;
    }

    // Walks the block chain and checks every invariant of the chain and the free table; returns
    // the blocks between the sentinels in chain order.
    static std::vector<Block> check(GuestVa a) {
        // Needs a chain whose links can be read; a broken one is reported and the blocks gathered
        // so far are returned. The region list is read first, because it tells which chain
        // addresses must be sentinels.
        std::vector<Block> blocks;
        std::map<GuestVa, GuestVa> region_end;  // start sentinel -> end sentinel
        for (GuestVa r = load32(a + kFirstRegion); r; r = load32(r + kRegionNext)) {
            const GuestVa data = load32(r + kRegionData);
            EXPECT_EQ(data % 128, 0u);
            EXPECT_GE(data, r + 12);
            // The end sentinel is a bare header in the last 32 bytes of the region: with size 1024
            // it lies at data + 992.
            region_end[data] = data + load32(r + kRegionSize) - kHeader;
        }
        const GuestVa table = load32(a + kTable);
        const uint32_t count = load32(a + kCount);
        EXPECT_LE(count, load32(a + kCapacity));
        EXPECT_EQ(load32(a + kCapacity) % 32, 0u);
        uint32_t free_blocks = 0, sentinels = 0;
        GuestVa prev = 0;
        // One pass of this loop covers a whole region. The inner loop leaves h on the end
        // sentinel, so the step expression moves on to the next region's start with prev set to
        // that sentinel.
        for (GuestVa h = load32(a + kFirstBlock); h; prev = h, h = load32(h + kBlockNext)) {
            EXPECT_EQ(load32(h + kBlockPrev), prev);
            EXPECT_EQ(h % 32, 0u);
            if (region_end.count(h)) {  // start sentinel: the region's blocks follow up to its end
                ++sentinels;
                EXPECT_EQ(load32(h + kBlockSize), 0u);
                EXPECT_EQ(load32(h + kBlockEntry), 0u);
                const GuestVa end = region_end[h];
                prev = h;
                h = load32(h + kBlockNext);
                while (h != end) {
                    EXPECT_EQ(load32(h + kBlockPrev), prev);
                    const uint32_t size = load32(h + kBlockSize), entry = load32(h + kBlockEntry);
                    EXPECT_EQ(size % 32, 0u);
                    EXPECT_LE(h + kHeader + size, end) << "block runs past its region";
                    EXPECT_EQ(load32(h + kBlockNext), h + kHeader + size);
                    // A nonzero entry word is what marks a block as free. Block and entry must
                    // point at each other, so two blocks cannot share an entry unnoticed.
                    if (entry) {
                        ++free_blocks;
                        EXPECT_GE(entry, table);
                        EXPECT_LT(entry, table + 8 * count);
                        EXPECT_EQ((entry - table) % 8, 0u);
                        EXPECT_EQ(load32(entry + kEntryBlock), h);
                        EXPECT_EQ(load32(entry + kEntrySize), size);
                    }
                    blocks.push_back({h, size, entry != 0});
                    prev = h;
                    h = load32(h + kBlockNext);
                    // Leaves before the loop would read a header at address 0.
                    if (h == 0) {
                        ADD_FAILURE() << "chain ends inside a region";
                        return blocks;
                    }
                }
                EXPECT_EQ(load32(h + kBlockSize), 0u);
                EXPECT_EQ(load32(h + kBlockEntry), 0u);
            } else {
                ADD_FAILURE() << "chain leaves the regions at " << h;
                return blocks;
            }
        }
        // The chain may visit regions in another order than the region list, so they are counted.
        // Together with the count of free blocks below, this rules out a region missing from the
        // chain and a stale table entry.
        EXPECT_EQ(sentinels, region_end.size()) << "every region is on the chain";
        EXPECT_EQ(free_blocks, count) << "one entry per free block";
        return blocks;
    }
};

TEST_F(ArenaTest, CreateSmallGivesOneRegionAndSplitsTheFirstBlock) {
    const GuestVa a = create(0);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(load32(a + kRegionSizeWord), 1024u);
    EXPECT_EQ(load32(a + kDirty), 0u) << "created arenas are reset";
    auto blocks = check(a);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, 928u);

    const GuestVa p = alloc(a, 1);
    EXPECT_EQ(p % 32, 0u);
    EXPECT_EQ(size_of(p), 32u);
    EXPECT_EQ(load32(a + kDirty), 1u);
    blocks = check(a);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[1].free);
    // 928 - 32 for the block - 32 for the new header.
    EXPECT_EQ(blocks[1].size, 864u);
    call_guest_v(gva::EngArenaDestroy, {a});
    call_guest_v(gva::EngArenaDestroy, {0});
    EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(ArenaTest, RestsBelow256StayWithTheBlock) {
    // The rest is measured after rounding and before its header is taken. 700 rounds to 704 and
    // leaves 224, too little to split; 672 leaves exactly 256, which becomes a free block of 256 -
    // 32 = 224.
    const struct {
        uint32_t request, block_size, free_after;
    } cases[] = {{736, 928, 0}, {700, 928, 0}, {672, 672, 224}};
    for (const auto& c : cases) {
        const GuestVa a = create(0);
        const GuestVa p = alloc(a, c.request);
        EXPECT_EQ(size_of(p), c.block_size) << c.request;
        const auto blocks = check(a);
        EXPECT_EQ(load32(a + kCount), c.free_after ? 1u : 0u);
        if (c.free_after) {
            EXPECT_EQ(blocks.back().size, c.free_after);
        }
    }
}

TEST_F(ArenaTest, GrowsByARegionOfRequestPlus96) {
    const GuestVa a = create(0);
    alloc(a, 928);  // takes the only free block
    EXPECT_EQ(load32(a + kCount), 0u);
    const GuestVa big = alloc(a, 2000);
    ASSERT_NE(big, 0u);
    EXPECT_EQ(regions(a), 2u);
    // 2000 rounds up to 2016. The new region is at the head of the region list, which is why
    // kFirstRegion finds it.
    EXPECT_EQ(load32(load32(a + kFirstRegion) + kRegionSize), 2016u + 96);
    const GuestVa small = alloc(a, 10);
    EXPECT_EQ(load32(load32(a + kFirstRegion) + kRegionSize), 1024u) << "small growth uses the region size";
    EXPECT_NE(small, 0u);
    check(a);
}

TEST_F(ArenaTest, FreeMergesNeighboursInsideARegionOnly) {
    const GuestVa a = create(0);
    const GuestVa x = alloc(a, 32), y = alloc(a, 32), z = alloc(a, 32);
    release(a, x);
    // After three allocations the rest is 736 bytes. Freeing z gives 32 + 32 + 736 = 800, while x
    // stays apart because y is still in use.
    release(a, z);  // merges with the free rest behind it
    EXPECT_EQ(load32(a + kCount), 2u);
    // Read before y goes, while the three headers still stand: 32 + 32 + 800 = 864. The merge wins
    // back two headers, hence the 64 below.
    const uint32_t sum = size_of(x) + size_of(y) + size_of(z);
    release(a, y);
    EXPECT_EQ(load32(a + kCount), 1u);
    auto blocks = check(a);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, 928u);
    EXPECT_EQ(blocks[0].size, sum + 64) << "three sizes + 64";

    // Two regions each filled by one block: freed, they stay apart.
    const GuestVa b = create(0);
    // These blocks are neighbours on the chain except for the sentinels between them. Merging
    // across would produce a block spanning two separate allocations.
    const GuestVa first = alloc(b, 928), second = alloc(b, 928);
    ASSERT_EQ(regions(b), 2u);
    release(b, second);
    release(b, first);
    blocks = check(b);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size, 928u);
    EXPECT_EQ(blocks[1].size, 928u);
    EXPECT_EQ(load32(b + kCount), 2u);
}

TEST_F(ArenaTest, ShrinkCutsOnlyFrom256Bytes) {
    const GuestVa a = create(0);
    const GuestVa p = alloc(a, 512);
    EXPECT_EQ(resize(a, p, 288), p);
    EXPECT_EQ(size_of(p), 512u) << "a cut of 224 bytes is kept";
    // The cut is measured from the present size, still 512 after the refused cut. 512 - 256 = 256
    // meets the limit and leaves 224 behind a new header, followed by the older free block of 384.
    EXPECT_EQ(resize(a, p, 256), p);
    EXPECT_EQ(size_of(p), 256u);
    const auto blocks = check(a);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(blocks[1].free && blocks[2].free) << "the cut is not merged with the free block after it";
    EXPECT_EQ(blocks[1].size, 224u);
}

TEST_F(ArenaTest, GrowInPlaceOrMoveWithContents) {
    const GuestVa a = create(0);
    const GuestVa p = alloc(a, 64);
    // p and its successor offer 64 + 32 + 832 = 928 bytes; 160 are kept and the remainder is split
    // off again as a free block.
    EXPECT_EQ(resize(a, p, 160), p) << "free successor takes the growth";
    EXPECT_EQ(size_of(p), 160u);
    check(a);
    const GuestVa q = alloc(a, 32);  // q sits behind p now
    for (uint32_t i = 0; i < 160; i += 4) store32(p + i, 0xA0000000 + i);
    // q blocks growth in place, so the contents must be copied. The pattern fills all 160 old
    // bytes, and comparing it also covers the last word.
    const GuestVa moved = resize(a, p, 320);
    ASSERT_NE(moved, 0u);
    EXPECT_NE(moved, p);
    for (uint32_t i = 0; i < 160; i += 4) EXPECT_EQ(load32(moved + i), 0xA0000000 + i);
    EXPECT_NE(q, 0u);
    // From 320 to 64 is a cut of exactly 256, so the block shrinks where it is.
    EXPECT_EQ(call_guest(gva::EngArenaResizeCallback, {a, moved, 64, 1}), moved);
    EXPECT_EQ(size_of(moved), 64u);
    check(a);
}

TEST_F(ArenaTest, The33rdFreeEntryMovesTheTable) {
    const GuestVa a = create(8192);
    std::vector<GuestVa> blocks;
    // With 66 blocks, the even ones up to 62 have used neighbours when freed and cannot merge.
    // Blocks 64 and 65 keep the free rest apart, so 32 + 1 entries exceed the first capacity of
    // 32.
    for (int i = 0; i < 66; ++i) blocks.push_back(alloc(a, 32));
    ASSERT_EQ(load32(a + kCount), 1u);
    for (int i = 0; i < 64; i += 2) release(a, blocks[i]);  // 32 isolated free blocks + the rest
    EXPECT_EQ(load32(a + kCapacity), 64u);
    EXPECT_EQ(load32(a + kCount), 33u);
    check(a);  // every back pointer names the moved table
}

TEST_F(ArenaTest, ResetLeavesOneFreeBlockPerRegion) {
    const GuestVa a = create(0);
    // The first block fills the existing region and the next two add one each; 3000 bytes then
    // need a fourth, larger region.
    for (int i = 0; i < 3; ++i) alloc(a, 928);
    alloc(a, 3000);
    ASSERT_EQ(regions(a), 4u);
    EXPECT_EQ(call_guest(gva::EngArenaReset, {a}), 1u);
    EXPECT_EQ(load32(a + kDirty), 0u);
    EXPECT_EQ(load32(a + kCount), 4u);
    const auto blocks = check(a);
    ASSERT_EQ(blocks.size(), 4u);
    std::vector<uint32_t> sizes;
    for (const Block& b : blocks) sizes.push_back(b.size);
    std::vector<uint32_t> expected;
    for (GuestVa r = load32(a + kFirstRegion); r; r = load32(r + kRegionNext))
        expected.push_back(load32(r + kRegionSize) - 96);
    // Chain order and region list order may differ, so both sides are sorted before comparing.
    std::sort(sizes.begin(), sizes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sizes, expected);
    // The newest region closes the chain: the next growth is chained behind it.
    alloc(a, 5000);
    check(a);
}

TEST_F(ArenaTest, ResetThatCannotGrowTheTableChangesNothing) {
    const GuestVa a = create(0);
    // Filled regions have no table entries, so the capacity is still 32. Reset needs one entry per
    // region, 33 in all, and has to grow the table first.
    for (int i = 0; i < 33; ++i) alloc(a, 928);  // 33 regions, each filled
    ASSERT_EQ(load32(a + kCapacity), 32u);
    const GuestVa first = load32(a + kFirstBlock);
    {
        // The fake lasts until the end of this scope, so the second reset below gets its memory
        // and succeeds.
        ScopedFake no_realloc(gva::CrtRealloc, [] {
            answer_eax(0);
            ret();
        });
        EXPECT_EQ(call_guest(gva::EngArenaReset, {a}), 0u);
    }
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(load32(a + kDirty), 1u);
    EXPECT_EQ(load32(a + kFirstBlock), first);
    EXPECT_EQ(check(a).size(), 33u);
    EXPECT_EQ(call_guest(gva::EngArenaReset, {a}), 1u);
    EXPECT_EQ(load32(a + kCount), 33u);
    check(a);
}

TEST_F(ArenaTest, RefusesRequestsBeyondTheLimit) {
    const GuestVa a = create(0);
    const GuestVa p = alloc(a, 64);
    // Without a limit, rounding 0xFFFFFFFF up to a multiple of 32 would wrap to 0 and a tiny block
    // would answer a huge request.
    for (uint32_t n : {0xFFFFFF01u, 0xFFFFFFFFu}) {
        EXPECT_EQ(alloc(a, n), 0u);
        EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
        EXPECT_EQ(resize(a, p, n), 0u);
        EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    }
    EXPECT_EQ(size_of(p), 64u);
    EXPECT_EQ(regions(a), 1u);
    check(a);
}

TEST_F(ArenaTest, OutOfMemoryLeavesTheArenaAsItWas) {
    fail_allocation(2);  // the region
    EXPECT_EQ(create(0), 0u);
    EXPECT_EQ(live_blocks(), 0u);
    take_error();

    const GuestVa a = create(0);
    // 900 rounds to 928 and fills the region, so both later requests need a new region, and its
    // allocation is the one refused.
    const GuestVa p = alloc(a, 900);
    fail_allocation(1);
    EXPECT_EQ(alloc(a, 900), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    fail_allocation(1);
    EXPECT_EQ(resize(a, p, 2000), 0u) << "the block had to move";
    EXPECT_EQ(size_of(p), 928u);
    EXPECT_EQ(regions(a), 1u);
    check(a);
}

TEST_F(ArenaTest, RandomSequencesKeepEveryInvariant) {
    // The fixed seed repeats the same sequence on each run, so a reported step can be reproduced.
    std::mt19937 rng(1234);
    const GuestVa a = create(2048);
    std::map<GuestVa, uint32_t> live;  // address -> bytes the caller may use
    for (int step = 0; step < 1500; ++step) {
        const unsigned op = rng() % 16;
        // A quarter of the sizes go up to 4999 and force new regions; the others stay below 300,
        // around the split limit of 256. Zero can occur too and must still give a block.
        const uint32_t n = (rng() % 4 == 0) ? rng() % 5000 : rng() % 300;
        if (op < 7 || live.empty()) {
            const GuestVa p = alloc(a, n);
            ASSERT_NE(p, 0u);
            EXPECT_EQ(p % 32, 0u);
            EXPECT_GE(size_of(p), n);
            live[p] = n;
        } else if (op < 11) {
            auto it = std::next(live.begin(), rng() % live.size());
            release(a, it->first);
            live.erase(it);
        } else if (op < 15) {
            auto it = std::next(live.begin(), rng() % live.size());
            // Just the smaller of the old and new sizes must survive a resize. The pattern
            // includes the old address, which stays in the map until the comparison is done.
            const uint32_t keep = std::min(n, it->second);
            for (uint32_t i = 0; i + 4 <= keep; i += 4) store32(it->first + i, it->first ^ i);
            const GuestVa q = resize(a, it->first, n);
            ASSERT_NE(q, 0u);
            for (uint32_t i = 0; i + 4 <= keep; i += 4) ASSERT_EQ(load32(q + i), it->first ^ i) << "contents kept";
            EXPECT_GE(size_of(q), n);
            // Erased before q is entered: after a resize in place q equals the old key, and
            // erasing last would drop the block from the map.
            live.erase(it);
            live[q] = n;
        } else {
            ASSERT_EQ(call_guest(gva::EngArenaReset, {a}), 1u);
            live.clear();
        }
        const auto blocks = check(a);
        // Live blocks are in use and no two overlap.
        std::vector<Block> by_address = blocks;
        // Overlap can be tested against just the previous block once the order is by address;
        // chain order may jump between regions.
        std::sort(by_address.begin(), by_address.end(), [](const Block& x, const Block& y) { return x.header < y.header; });
        GuestVa end = 0;
        for (const Block& b : by_address) {
            const GuestVa p = b.header + kHeader;
            if (live.count(p)) {
                EXPECT_FALSE(b.free);
            }
            EXPECT_GE(b.header, end);
            end = p + b.size;
        }
        uint32_t found = 0;
        // A live pointer missing from the chain would go unnoticed in the loop above, so the
        // matches are counted against the map.
        for (const Block& b : blocks) found += live.count(b.header + kHeader);
        ASSERT_EQ(found, live.size()) << "step " << step;
        if (HasFailure()) return;
    }
}
}  // namespace
