// The contiguous arena: placement rules, alignment, the kept-free 15-16 MB band, frees,
// claims and block lengths.
#include <gtest/gtest.h>

#include <memory>

#include "host/core/contig_arena.h"
#include "host/core/guest_memory.h"
#include "tests/support/guest_window.h"

namespace {

constexpr GuestVa kWin = 0x80000000;

// Page 5, for example, is 0x80005000.
GuestVa page_va(uint32_t page) { return kWin + page * 4096; }

// Every test gets a new arena with reclaim on and no image range to avoid. The guest window is set
// up first because tests load and store through it.
class ContigArenaTest : public ::testing::Test {
protected:
    std::unique_ptr<ContigArena> arena = std::make_unique<ContigArena>();
    void SetUp() override {
        test_guest_window();
        arena->reset(true, false, 0, 0);
    }
    // Leaves the whole address range open, so the arena's own placement rules decide where the
    // block goes.
    GuestVa any(uint32_t size, uint32_t align = 0) { return arena->alloc(size, align, 0, 0xFFFFFFFF); }
    bool in_use(uint32_t page) { return arena->page_map()[page].load() != 0; }
};

}  // namespace

TEST_F(ContigArenaTest, FirstBlockFollowsTheReservedPageZero) {
    // Dirties the page first, so the zero read back after the allocation shows that the block was
    // cleared.
    store32(page_va(1) + 8, 0xFFFF);
    EXPECT_EQ(any(1), page_va(1));
    EXPECT_EQ(load32(page_va(1) + 8), 0u);
    EXPECT_EQ(arena->high_water(), 0x2000u);
    // An alignment that is not a power of two is raised to the next one: 0x3000 -> 0x4000.
    EXPECT_EQ(any(1, 0x3000), page_va(4));
    // The lower limit 0x200000 is page 512. The high water is the end of the highest block, hence
    // 513 pages.
    EXPECT_EQ(arena->alloc(1, 4096, 0x200000, 0xFFFFFFFF), page_va(512));
    EXPECT_EQ(arena->high_water(), 513u * 4096);
}

TEST_F(ContigArenaTest, TheFifteenToSixteenMegabyteBandIsLeftFreeWhenHigherPagesAreAllowed) {
    // Fills pages 1 to 3839, leaving page 3840, at 15 MB, as the first free one. Without the band
    // rule the 2 MB block would start there instead of at page 4096.
    arena->claim(page_va(1), 3839 * 4096);
    EXPECT_EQ(any(2u << 20), page_va(4096));
    // With an upper limit at 16 MB the band is all there is.
    EXPECT_EQ(arena->alloc(4 * 4096, 4096, 0, 0xFFFFFF), page_va(3840));
}

TEST_F(ContigArenaTest, FreeReleasesOnlyTheStartOfABlock) {
    const GuestVa a = any(3 * 4096);
    testing::internal::CaptureStderr();
    // Nine refused frees give eight log lines, because the message is capped.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(arena->free(a + 4), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = log.find("not the start of a block"); at != std::string::npos;
         at = log.find("not the start of a block", at + 1))
        lines++;
    EXPECT_EQ(lines, 8u);
    // One page below the window, then the first address past its 64 MB.
    EXPECT_EQ(arena->free(kWin - 4096), 0);
    EXPECT_EQ(arena->free(kWin + (64u << 20)), 0);
    EXPECT_EQ(arena->free(kWin), 0);  // page 0 is never freed
    EXPECT_EQ(arena->free(a), 1);
    // The block held pages 1 to 3, so a free middle page shows that the whole block went, not just
    // its first page.
    EXPECT_FALSE(in_use(2));
    EXPECT_EQ(any(4096), a);  // the hint came back down
}

TEST_F(ContigArenaTest, WithReclaimOffFreeSucceedsButKeepsThePages) {
    arena->reset(false, false, 0, 0);
    const GuestVa a = any(2 * 4096);
    EXPECT_EQ(arena->free(a), 1);
    // With reclaim off, even an address inside a block reports success.
    EXPECT_EQ(arena->free(a + 4), 1);
    EXPECT_TRUE(in_use(1));
    EXPECT_EQ(arena->block_remaining(a), 2u * 4096);
}

TEST_F(ContigArenaTest, BlockRemainingCountsToTheEndOfTheContainingBlock) {
    any(4096);
    // Starts at page 2, after the one-page block. At 0x1234 into its 0x3000 bytes, 0x1DCC remain.
    const GuestVa b = any(3 * 4096);
    struct Case { GuestVa va; uint32_t remaining; } cases[] = {
        {b, 3 * 4096},
        {b + 0x1234, 3 * 4096 - 0x1234},
        {b + 3 * 4096, 0},       // free page
        {kWin, 0},               // page 0: in use, but starts no block
        {kWin + 0xFFC, 0},
        {kWin - 1, 0},
        {kWin + (64u << 20), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(arena->block_remaining(c.va), c.remaining) << std::hex << c.va;
}

TEST_F(ContigArenaTest, ClaimTakesTheFreeRunsOfARange) {
    const GuestVa a = arena->alloc(4096, 4096, 0x5000, 0xFFFFFFFF);  // page 5
    ASSERT_EQ(a, page_va(5));
    // The range ends at 0x7010, so page 7 is touched and taken whole. Page 5 keeps its own block,
    // and the runs on either side become separate blocks.
    arena->claim(page_va(3) + 0x10, 4 * 4096);  // pages 3..7: runs 3-4 and 6-7
    for (uint32_t p = 3; p <= 7; ++p) EXPECT_TRUE(in_use(p)) << p;
    EXPECT_EQ(arena->block_remaining(page_va(3)), 2u * 4096);
    EXPECT_EQ(arena->block_remaining(page_va(6)), 2u * 4096);
    EXPECT_EQ(arena->block_remaining(a), 4096u);
    // An empty range, one starting below the window and one running past its end must all leave
    // the page count unchanged.
    const uint32_t before = arena->pages_in_use();
    arena->claim(page_va(20), 0);
    arena->claim(0x7FFFF000, 0x2000);
    arena->claim(page_va(16383), 0x2000);  // runs past the window
    EXPECT_EQ(arena->pages_in_use(), before);
    EXPECT_EQ(any(4096), page_va(1));
}

TEST_F(ContigArenaTest, TheLastThirtyTwoPagesAreNeverUsed) {
    // Takes all the usable pages after page 0, so even a one-byte request has to fail.
    arena->claim(page_va(1), (kContigUsablePages - 1) * 4096);
    EXPECT_FALSE(in_use(kContigUsablePages));
    testing::internal::CaptureStderr();
    EXPECT_EQ(any(1), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("arena exhausted (1 requested, align 4096"),
              std::string::npos);
    // Rounding this size up to whole pages, or this alignment up to a power of two, goes beyond 32
    // bits. Both requests must return 0.
    EXPECT_EQ(any(0xFFFFFFFF), 0u);
    EXPECT_EQ(any(4096, 0xFFFFFFFF), 0u);
}

TEST_F(ContigArenaTest, AvoidingTheImageIsAPreferenceNotARule) {
    // The end 0x16800 falls inside page 22, so that page counts as image. Only 16 pages lie
    // between page 0 and the image, too few for the 32 requested next.
    arena->reset(true, true, 0x11000, 0x16800);  // pages 17..22
    const GuestVa a = any(32 * 4096);
    EXPECT_TRUE(a >= page_va(23) || a + 32 * 4096 <= page_va(17)) << std::hex << a;
    // When only image pages fit, the second pass takes them.
    EXPECT_EQ(arena->alloc(4096, 4096, 0x11000, 0x11FFF), page_va(17));
}
