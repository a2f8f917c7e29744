/*
 * Drives the guest's arena allocator through its entry points and reads the arena header and block
 * chain straight from guest memory, so results and layout are both checked. An arena opens with a
 * 32-byte header holding the first block and a hint, and each block has a 32-byte header before
 * its payload. The fixture's wrappers work on one arena at kMem, which a test must init first.
 * Fixed cases pin down splitting, merging, the hint and refusals; a long random run compares the
 * chain with a model after each step.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/engine/core/rescache/res_arena.h"

using namespace engine_test;

namespace {
constexpr GuestVa kMem = kScratch;  // 32-byte aligned

// Field order matches the six out-pointers given to EngResArenaGetStats, since stats() fills this
// by position. With no block of a kind, its smallest size reads 0xFFFFFFFF and its largest 0.
struct Stats {
    uint32_t used_total, free_total, used_largest, free_largest, used_smallest, free_smallest;
    bool operator==(const Stats&) const = default;
};

struct Block {
    GuestVa header;
    uint32_t size;
    bool used;
};

class ResArenaTest : public EngineTest {
protected:
    static uint32_t init(uint32_t size) { return call_guest(gva::EngResArenaInit, {kMem, size}); }
    static GuestVa alloc(uint32_t size) { return call_guest(gva::EngResArenaAlloc, {kMem, size}); }
    static void free(GuestVa p) { call_guest(gva::EngResArenaFree, {p}); }
    static GuestVa resize(GuestVa p, uint32_t size) { return call_guest(gva::EngResArenaResize, {p, size}); }
    static GuestVa calloc(uint32_t n, uint32_t s) { return call_guest(gva::EngResArenaCalloc, {kMem, n, s}); }
    static GuestVa first() { return load32(kMem); }
    static GuestVa hint() { return load32(kMem + 4); }
    // The six results land 0x80000 above the arena, clear of the largest one used here (16384
    // bytes).
    static Stats stats() {
        const GuestVa w = kScratch + 0x80000;
        EXPECT_EQ(call_guest(gva::EngResArenaGetStats, {kMem, w, w + 4, w + 8, w + 12, w + 16, w + 20}), 1u);
        return {load32(w), load32(w + 4), load32(w + 8), load32(w + 12), load32(w + 16), load32(w + 20)};
    }
    // Follows the next links at +4 until 0, so a looped chain would never end the walk. The size
    // at +12 counts payload only: the next block lies at header + 32 + size.
    static std::vector<Block> chain() {
        std::vector<Block> v;
        for (GuestVa b = first(); b != 0; b = load32(b + 4)) v.push_back({b, load32(b + 12), (load32(b + 16) & 1) != 0});
        return v;
    }
    // Each byte depends on its offset, so a payload copied from the wrong place shows up as well
    // as an overwritten one. Values wrap at 256.
    static void fill(GuestVa p, uint32_t n, uint8_t seed) {
        for (uint32_t i = 0; i < n; ++i) store8(p + i, static_cast<uint8_t>(seed + i));
    }
    static bool holds(GuestVa p, uint32_t n, uint8_t seed) {
        for (uint32_t i = 0; i < n; ++i)
            if (load8(p + i) != static_cast<uint8_t>(seed + i)) return false;
        return true;
    }
};

// 96 is the least that works: 32 for the arena header, 32 for the block header and 32 of payload.
TEST_F(ResArenaTest, InitNeedsRoomForOneThirtyTwoBytePayload) {
    EXPECT_EQ(init(95), 0u);
    ASSERT_EQ(init(96), 1u);
    EXPECT_EQ(first(), kMem + 32);
    EXPECT_EQ(hint(), kMem + 32);
    const auto c = chain();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].size, 32u);
    EXPECT_FALSE(c[0].used);
    EXPECT_EQ(load32(kMem + 32), kMem);  // the block knows its arena
}

TEST_F(ResArenaTest, AllocationRoundsToThirtyTwoAndKeepsSmallRemaindersInside) {
    ASSERT_EQ(init(32 + 32 + 96), 1u);  // one free block of 96
    const GuestVa p = alloc(1);
    EXPECT_EQ(p, kMem + 64);
    EXPECT_EQ(chain().size(), 1u);  // 96 is not above 32 + 64: not split
    EXPECT_EQ(load32(p - 32 + 12), 96u);
    EXPECT_EQ(hint(), 0u);
    EXPECT_EQ(alloc(1), 0u);
}

TEST_F(ResArenaTest, BestFitPrefersTheLowerOfEqualBlocksAndFreeMergesNeighbours) {
    ASSERT_EQ(init(4096), 1u);
    const GuestVa a = alloc(64), b = alloc(32), c = alloc(64), d = alloc(32);
    ASSERT_NE(d, 0u);
    // c is freed first, so the hint has to move down when the lower a follows. The used b between
    // them keeps the two from merging.
    free(c);
    free(a);
    EXPECT_EQ(hint(), a - 32);
    EXPECT_EQ(alloc(50), a);  // two free 64s: the lower one
    free(a);
    free(b);  // between two free blocks
    // Freeing b joins all three: a's 64, b's header and payload (32 + 32), c's header and payload
    // (32 + 64), 224 in total. The used d stops the merge there.
    const auto blocks = chain();
    EXPECT_EQ(blocks[0].header, a - 32);
    EXPECT_EQ(blocks[0].size, 64u + 32 + 64 + 64);
    EXPECT_FALSE(blocks[0].used);
    EXPECT_TRUE(blocks[1].used);
    EXPECT_EQ(blocks[1].header, d - 32);
}

TEST_F(ResArenaTest, HintIsZeroWhenFullAndAnyFreeBecomesIt) {
    // The single block starts with 224 bytes. The first two requests each take 32 plus a 32-byte
    // header for the rest, leaving 160 and then 96, which is too small to split.
    ASSERT_EQ(init(32 + 32 * 8), 1u);
    std::vector<GuestVa> taken;
    for (GuestVa p; (p = alloc(32)) != 0;) taken.push_back(p);
    ASSERT_EQ(taken.size(), 3u);  // 32 + 32 + 96 of 224: the last keeps its 64-byte remainder
    EXPECT_EQ(hint(), 0u);
    EXPECT_EQ(stats(), (Stats{160, 0, 96, 0, 32, 0xFFFFFFFFu}));
    free(taken[1]);
    EXPECT_EQ(hint(), taken[1] - 32);
    free(taken[2]);  // above the hint: the hint stays
    EXPECT_EQ(hint(), taken[1] - 32);
}

TEST_F(ResArenaTest, StatsOfAFreshArena) {
    ASSERT_EQ(init(1024), 1u);
    EXPECT_EQ(stats(), (Stats{0, 1024 - 64, 0, 1024 - 64, 0xFFFFFFFFu, 1024 - 64}));
}

TEST_F(ResArenaTest, ResizeShrinksInPlaceGrowsIntoFreeRoomAndMovesPastUsedNeighbours) {
    ASSERT_EQ(init(1024), 1u);
    const GuestVa a = alloc(128), b = alloc(32);
    // A shrink that leaves 64 bytes or less changes nothing.
    const auto before = chain();
    EXPECT_EQ(resize(a, 64), a);
    EXPECT_EQ(chain().size(), before.size());
    EXPECT_EQ(load32(a - 32 + 12), 128u);
    // A larger shrink splits off a free block, which becomes the hint when lower.
    EXPECT_EQ(resize(a, 32), a);
    // 128 - 32 leaves 96 bytes: a 32-byte header at a + 32 and a free payload of 64.
    EXPECT_EQ(load32(a - 32 + 12), 32u);
    EXPECT_EQ(hint(), a + 32);
    // Growing into the free block after it keeps the payload where it is.
    fill(a, 32, 7);
    EXPECT_EQ(resize(a, 96), a);
    EXPECT_EQ(load32(a - 32 + 12), 128u);  // the free block is absorbed whole: 64 + 32 left too little
    EXPECT_TRUE(holds(a, 32, 7));
    // Growing into the used b moves the data and frees the old block.
    fill(a, 96, 9);
    const GuestVa moved = resize(a, 256);
    ASSERT_NE(moved, 0u);
    EXPECT_GT(moved, b);
    EXPECT_TRUE(holds(moved, 96, 9));
    EXPECT_EQ(load32(a - 32 + 16) & 1, 0u);
    // No room anywhere: 0 and the old payload stays.
    fill(b, 32, 3);
    EXPECT_EQ(resize(b, 4096), 0u);
    EXPECT_TRUE(holds(b, 32, 3));
    EXPECT_EQ(load32(b - 32 + 16) & 1, 1u);
}

TEST_F(ResArenaTest, SizesBeyondThirtyTwoBitsAreRefusedNotWrapped) {
    ASSERT_EQ(init(1024), 1u);
    const auto before = chain();
    // Rounding 0xFFFFFFF0 up to a multiple of 32 would wrap to 0 in 32 bits, so without a check
    // the request would look tiny.
    EXPECT_EQ(alloc(0xFFFFFFF0u), 0u);
    EXPECT_EQ(calloc(0x10000, 0x10001), 0u);  // product 2^32 + 2^16 wraps to 64
    const GuestVa p = alloc(32);
    EXPECT_EQ(resize(p, 0xFFFFFFFFu), 0u);
    free(p);
    EXPECT_EQ(chain().size(), before.size());
    // Dirties the free payload first; otherwise zeros already in guest memory could pass for
    // calloc's clearing. 3 x 30 = 90 rounds up to these 96 bytes.
    fill(kMem + 64, 96, 0x55);
    const GuestVa z = calloc(3, 30);
    ASSERT_EQ(z, kMem + 64);
    for (uint32_t i = 0; i < 90; ++i) ASSERT_EQ(load8(z + i), 0u) << i;
}

// Random allocations, frees, resizes and callocs against a model of the live payloads.
TEST_F(ResArenaTest, RandomOperationsKeepTheChainSound) {
    constexpr uint32_t kSize = 16384;
    ASSERT_EQ(init(kSize), 1u);
    const GuestVa end = (kMem + kSize) & ~31u;
    std::mt19937 rng(62);
    struct Live {
        uint32_t bytes;
        uint8_t seed;
    };
    std::map<GuestVa, Live> live;
    for (int step = 0; step < 3000; ++step) {
        const uint32_t op = rng() % 4;
        const uint32_t bytes = 1 + rng() % 900;
        const uint8_t seed = static_cast<uint8_t>(rng());
        // With nothing live there is no payload to free or resize, so whatever op was drawn
        // becomes an alloc. A result of 0 is accepted and leaves the model as it was.
        if (op == 0 || live.empty()) {
            const GuestVa p = alloc(bytes);
            if (p != 0) {
                fill(p, bytes, seed);
                live[p] = {bytes, seed};
            }
        } else if (op == 1) {
            const GuestVa p = call_guest(gva::EngResArenaCalloc, {kMem, bytes, 1});
            if (p != 0) {
                for (uint32_t i = 0; i < bytes; ++i) ASSERT_EQ(load8(p + i), 0u);
                fill(p, bytes, seed);
                live[p] = {bytes, seed};
            }
        } else {
            auto it = std::next(live.begin(), rng() % live.size());
            // Copies the entry instead of referring to it, because p and l are still read after
            // erase(it).
            const auto [p, l] = *it;
            if (op == 2) {
                free(p);
                live.erase(it);
            } else {
                const GuestVa q = resize(p, bytes);
                if (q != 0) {
                    // Erased before the new entry is stored, since an in-place resize returns q ==
                    // p. When q is 0 the old entry stays in the model, so its bytes are still
                    // expected to be intact.
                    live.erase(it);
                    ASSERT_TRUE(holds(q, std::min(bytes, l.bytes), l.seed)) << step;
                    fill(q, bytes, seed);
                    live[q] = {bytes, seed};
                }
            }
        }
        // The chain tiles [first, end), payloads are aligned, no free neighbours, the hint sits
        // at or below the lowest free block with only used blocks below it.
        const auto blocks = chain();
        GuestVa expect = first();
        GuestVa lowest_free = 0;
        uint32_t used = 0, freed = 0, live_seen = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Block& b = blocks[i];
            ASSERT_EQ(b.header, expect) << step;
            ASSERT_EQ(b.size % 32, 0u);
            ASSERT_EQ((b.header + 32) % 32, 0u);
            ASSERT_EQ(load32(b.header + 8), i ? blocks[i - 1].header : 0u);
            if (i && !b.used) {
                ASSERT_TRUE(blocks[i - 1].used) << step;
            }
            if (!b.used && lowest_free == 0) lowest_free = b.header;
            (b.used ? used : freed) += b.size;
            if (b.used) {
                ASSERT_TRUE(live.count(b.header + 32)) << step;
                ASSERT_GE(b.size, live[b.header + 32].bytes);
                ++live_seen;
            }
            expect = b.header + 32 + b.size;
        }
        ASSERT_EQ(expect, end);
        // Each used block has been matched to a live payload above, so equal counts mean that no
        // live payload has lost its block.
        ASSERT_EQ(live_seen, live.size());
        if (lowest_free == 0) ASSERT_EQ(hint(), 0u);
        else ASSERT_TRUE(hint() != 0 && hint() <= lowest_free) << step;
        for (const Block& b : blocks)
            if (b.header < hint()) {
                ASSERT_TRUE(b.used);
            }
        const Stats s = stats();
        ASSERT_EQ(s.used_total, used);
        ASSERT_EQ(s.free_total, freed);
        ASSERT_EQ(used + freed + 32 * blocks.size(), end - first());
    }
    for (const auto& [p, l] : live) EXPECT_TRUE(holds(p, l.bytes, l.seed));
}
}  // namespace
