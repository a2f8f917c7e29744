// The guest heap: block reuse with and without reclaim, merging, the block search over emptied
// rows, the stack pool, out-of-memory handling and the physical-address maps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "host/core/guest_heap.h"
#include "host/core/guest_memory.h"
#include "tests/support/switches.h"
#include "tests/support/guest_layout.h"
#include "tests/support/guest_window.h"
#include "tests/core/heap_scan_reference.h"

namespace {

constexpr GuestVa kStart = 0x3800000;
constexpr GuestVa kEnd = 0x4000000;

class GuestHeapTest : public ::testing::Test {
protected:
    std::unique_ptr<GuestHeap> heap = std::make_unique<GuestHeap>();

    void SetUp() override { test_guest_window(); }
    void make(bool reclaim, uint32_t max_rows = kHeapMaxRows) { heap->configure(kStart, kEnd, reclaim, max_rows); }
    GuestHeapBlock row(size_t i) { return heap->rows().at(i); }
};

void expect_row(const GuestHeapBlock& r, GuestVa va, uint32_t size, bool freed) {
    EXPECT_EQ(r.va, va);
    EXPECT_EQ(r.size, size);
    EXPECT_EQ(r.freed, freed ? 1 : 0);
}

}  // namespace

TEST_F(GuestHeapTest, ReclaimCarvesAnAlignedBlockOutOfAFreedOne) {
    make(true);
    const GuestVa a = heap->alloc(16, 4);
    const GuestVa b = heap->alloc(112, 4);  // 16 bytes past a 64-byte boundary
    const GuestVa c = heap->alloc(16, 4);
    ASSERT_EQ(b, kStart + 16);
    store32(b + 0x30, 0xDEAD);
    heap->free(b);
    const GuestVa got = heap->alloc(40, 64);
    EXPECT_EQ(got, kStart + 64);
    EXPECT_EQ(load32(b + 0x30), 0u);  // the reused bytes are zeroed
    ASSERT_EQ(heap->rows().size(), 5u);
    expect_row(row(0), a, 16, false);
    expect_row(row(1), b, 48, true);         // head gap
    expect_row(row(2), kStart + 64, 48, false);
    expect_row(row(3), kStart + 112, 16, true);  // tail
    expect_row(row(4), c, 16, false);
}

TEST_F(GuestHeapTest, WithoutReclaimAFreedBlockIsReusedWhole) {
    make(false);
    heap->alloc(16, 4);
    const GuestVa a = heap->alloc(4096, 4);  // 16 bytes past a 32-byte boundary
    heap->alloc(16, 4);
    heap->free(a);
    EXPECT_EQ(heap->alloc(20, 4), a);
    expect_row(row(1), a, 4096, false);
    EXPECT_EQ(heap->block_remaining(a + 100), 4096u - 100);
    // A freed block whose address misses the alignment is passed over.
    heap->free(a);
    EXPECT_NE(heap->alloc(20, 32), a);

    // Only the rows right next to a freed block merge: an emptied row keeps blocks apart.
    make(false);
    GuestVa v[5];
    for (auto& x : v) x = heap->alloc(64, 4);
    heap->free(v[1]);
    heap->free(v[2]);  // merges into v[1]'s row and empties its own
    EXPECT_EQ(heap->alloc(64, 4), v[1]);
    heap->free(v[3]);
    heap->free(v[1]);
    expect_row(row(1), v[1], 128, true);
    expect_row(row(2), 0, 0, true);
    expect_row(row(3), v[3], 64, true);
}

TEST_F(GuestHeapTest, FreeingNeighboursMergesThemAndTheEmptiedRowIsReused) {
    make(true);
    const GuestVa a = heap->alloc(64, 4), b = heap->alloc(64, 4);
    heap->alloc(64, 4);
    heap->free(a);
    heap->free(b);
    expect_row(row(0), a, 128, true);
    expect_row(row(1), 0, 0, true);
    const size_t rows = heap->rows().size();
    // A 32-byte block leaves a 96-byte tail, which goes into the emptied row.
    EXPECT_EQ(heap->alloc(32, 4), a);
    EXPECT_EQ(heap->rows().size(), rows);
    expect_row(row(0), a, 32, false);
    expect_row(row(1), a + 32, 96, true);
    // Freeing the block merges the tail back in.
    heap->free(a);
    expect_row(row(0), a, 128, true);
}

TEST_F(GuestHeapTest, BlockSearchFindsTheContainingBlockAcrossEmptiedRows) {
    make(true);
    GuestVa va[12];
    for (auto& v : va) v = heap->alloc(64, 4);
    // Empty rows in several places: runs of freed neighbours merge into their first row.
    for (int i : {1, 2, 3, 6, 7, 9, 10, 11}) heap->free(va[i]);
    const auto rows = heap->rows();
    for (GuestVa addr = kStart - 16; addr < va[11] + 96; addr += 8) {
        const GuestHeapBlock* expect = nullptr;
        for (const GuestHeapBlock& r : rows)
            if (r.size && addr >= r.va && addr < r.va + r.size) expect = &r;
        std::shared_lock<std::shared_mutex> g(heap->lock());
        GuestHeapBlock found;
        ASSERT_EQ(heap->find_block(addr, &found), expect != nullptr) << std::hex << addr;
        if (expect) {
            EXPECT_EQ(found.va, expect->va) << std::hex << addr;
        }
    }
}

TEST_F(GuestHeapTest, FreeIgnoresAnythingButTheStartOfALiveBlock) {
    make(true);
    const GuestVa a = heap->alloc(64, 4);
    heap->alloc(64, 4);
    for (GuestVa bad : {GuestVa{0}, a + 4, kEnd - 16, GuestVa{0x1234}}) heap->free(bad);
    EXPECT_EQ(heap->block_remaining(a), 64u);
    heap->free(a);
    EXPECT_EQ(heap->block_remaining(a), 0u);
    heap->free(a);  // twice
    expect_row(row(0), a, 64, true);
}

TEST_F(GuestHeapTest, StackPoolHandsOutAtMostEightStacks) {
    make(true);
    GuestVa esp[8];
    for (auto& e : esp) {
        e = heap->stack_alloc();
        ASSERT_NE(e, 0u);
        EXPECT_EQ(heap->block_remaining(e - kGuestStackTopOffset), kGuestStackSize);
    }
    EXPECT_EQ(heap->stack_alloc(), 0u);
    heap->stack_free(esp[3]);
    heap->stack_free(0);
    EXPECT_EQ(heap->stacks_out(), 7u);
    EXPECT_NE(heap->stack_alloc(), 0u);
}

TEST_F(GuestHeapTest, OutOfMemoryIsReportedEveryTimeAndTheHistogramOnce) {
    make(true);
    heap->alloc(1u << 20, 4);
    heap->alloc(1u << 20, 4);
    const GuestVa bump = static_cast<GuestVa>(heap->bump());
    testing::internal::CaptureStderr();
    EXPECT_EQ(heap->alloc(16u << 20, 4), 0u);
    std::string first = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    // Sizes near 4 GB must be refused, not wrapped into small blocks.
    EXPECT_EQ(heap->alloc(0xFFFFFFF8u, 16), 0u);
    EXPECT_EQ(heap->alloc(0x10000, 0x80000000u), 0u);
    std::string second = testing::internal::GetCapturedStderr();
    EXPECT_NE(first.find("xbox_HeapAlloc: out of memory (requested 16777216"), std::string::npos);
    EXPECT_NE(first.find("[HEAP] 2 live blocks of 1048576 bytes (2048 KB)"), std::string::npos);
    EXPECT_NE(second.find("out of memory"), std::string::npos);
    EXPECT_EQ(second.find("live blocks"), std::string::npos);
    EXPECT_EQ(heap->bump(), bump);
}

TEST_F(GuestHeapTest, FullTableStillAllocatesButCannotFreeUnrecordedBlocks) {
    make(true, 3);
    const GuestVa a = heap->alloc(256, 4);
    heap->alloc(16, 4);
    heap->alloc(16, 4);
    const GuestVa unrecorded = heap->alloc(16, 4);
    ASSERT_NE(unrecorded, 0u);
    EXPECT_EQ(heap->rows().size(), 3u);
    heap->free(unrecorded);
    EXPECT_EQ(heap->block_remaining(unrecorded), 0u);
    // No row is left for the tail, so it stays with the reused block.
    heap->free(a);
    EXPECT_EQ(heap->alloc(32, 4), a);
    expect_row(row(0), a, 256, false);
}

TEST_F(GuestHeapTest, PhysicalHandOutsFollowTheBlockLifetime) {
    make(true);
    const GuestVa a = heap->alloc(0x2000, 0x1000), b = heap->alloc(0x800, 4), c = heap->alloc(0x2000, 4);
    heap->note_physical(a + 0x1800);
    heap->note_physical(b);
    EXPECT_TRUE(heap->given_as_physical(a + 0x1800));
    EXPECT_TRUE(heap->given_as_physical(b + 0x10));
    EXPECT_FALSE(heap->given_as_physical(c + 0x1000));  // page never handed out
    heap->note_physical(kStart - 0x1000);                // below the heap: ignored
    EXPECT_FALSE(heap->page_marked(kStart - 0x1000));
    // Freeing a clears its pages but the one it shares with the live b.
    heap->free(a);
    EXPECT_FALSE(heap->page_marked(a));
    EXPECT_TRUE(heap->page_marked(b));
    EXPECT_FALSE(heap->given_as_physical(a + 0x10));
    heap->free(b);
    EXPECT_FALSE(heap->given_as_physical(b));
}

// The indexed table against a scan of the rows: random allocations, frees and resizes (a free
// and a new allocation of another size), with and without reclaim, with a roomy table and with
// one that fills up, give the same address for every call and the same rows throughout.
TEST_F(GuestHeapTest, IndexedTableGivesTheAddressesAndRowsOfTheScan) {
    struct Mode {
        bool reclaim;
        uint32_t max_rows;
    } modes[] = {{true, kHeapMaxRows}, {false, kHeapMaxRows}, {true, 48}, {false, 48}};
    constexpr uint32_t kAlignments[] = {4, 4, 16, 16, 64, 256, 4096};
    for (const Mode& mode : modes) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "reclaim " << mode.reclaim << " rows " << mode.max_rows << " seed " << seed);
            make(mode.reclaim, mode.max_rows);
            HeapScanReference scan(kStart, kEnd, mode.reclaim, mode.max_rows);
            std::mt19937 rng(seed);
            std::vector<GuestVa> live;
            auto size = [&] { return rng() % 8 == 0 ? 1 + rng() % 200000 : 1 + rng() % 600; };
            for (int step = 0; step < 1500; ++step) {
                const uint32_t op = rng() % 10;
                if (op < 5 || live.empty()) {
                    const uint32_t n = size(), align = kAlignments[rng() % 7];
                    const GuestVa got = heap->alloc(n, align);
                    ASSERT_EQ(got, scan.alloc(n, align)) << "allocation " << step;
                    if (got) live.push_back(got);
                } else {
                    const size_t i = rng() % live.size();
                    heap->free(live[i]);
                    scan.free(live[i]);
                    if (op < 8) {
                        live[i] = live.back();
                        live.pop_back();
                    } else {  // a resize
                        const uint32_t n = size();
                        live[i] = heap->alloc(n, 16);
                        ASSERT_EQ(live[i], scan.alloc(n, 16)) << "resize " << step;
                    }
                    if (rng() % 16 == 0) heap->free(live.empty() ? 0 : live[0] + 4);  // not a block start
                }
                if (step % 50 == 0 || step == 1499) {
                    const auto rows = heap->rows();
                    ASSERT_EQ(rows.size(), scan.rows().size()) << "step " << step;
                    for (size_t r = 0; r < rows.size(); ++r) {
                        ASSERT_EQ(rows[r].va, scan.rows()[r].va) << "row " << r << " step " << step;
                        ASSERT_EQ(rows[r].size, scan.rows()[r].size) << "row " << r << " step " << step;
                        ASSERT_EQ(rows[r].freed, scan.rows()[r].freed) << "row " << r << " step " << step;
                    }
                }
            }
        }
    }
}

TEST(PhysicalOrigin, ContiguousAndImageAddressesAreTold) {
    test_guest_layout();
    physical_note_contig(0x80123440);
    EXPECT_TRUE(physical_is_from_contig(0x123440));
    EXPECT_TRUE(physical_is_from_contig(0x12347F));
    EXPECT_FALSE(physical_is_from_image(0x123440));
    physical_note_image(test_title::kTextVa + 0x80);
    EXPECT_TRUE(physical_is_from_image(test_title::kTextVa + 0x80));
    physical_note_image(0x02000000);  // outside the image: not recorded
    EXPECT_FALSE(physical_is_from_image(0x02000000));
    EXPECT_FALSE(physical_is_from_contig(0x04000000));
    EXPECT_EQ(extra_ram_alloc(64, 4), 0u);
}

// The switch is tested for presence only: even "0" turns reclaim on.
TEST(HeapReclaimSwitch, AnyValueTurnsReclaimOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case { const char* value; int on; } cases[] = {{"0", 1}, {"1", 1}, {"", 1}, {nullptr, 0}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                if (c.value)
                    switch_set("ZUZAZE_HEAP_RECLAIM", c.value);
                else
                    switch_unset("ZUZAZE_HEAP_RECLAIM");
                std::_Exit(heap_reclaim_enabled() == c.on ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << (c.value ? c.value : "(unset)");
    }
}
