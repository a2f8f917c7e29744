/*
 * Runs the same checks over the loader's five element pools, described by one table of routines,
 * global addresses and layouts. SizeLoaderPools must come first, since a pool without a block
 * hands out nothing. A take uses the element at the cursor, or the first free one from the base
 * when the cursor is 0, and then moves the cursor to the next free element; a free only gives the
 * element back. The other tests cover allocation by flag bit, a refused block and the sweep of
 * finished requests.
 */
#include <functional>

#include "tests/title/files/files_fixture.h"
#include "title/common/common_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

using namespace loader;

namespace {
// The fields base and cursor are the addresses of the globals that hold the pointers, so tests
// load through them. The in_use field is the offset of the flags word inside an element.
struct PoolCase {
    const char* name;
    GuestVa take, free, is_free, base, cursor;
    uint32_t count, size, in_use, flag;
    bool in_use16;
};
// The order matters: the sizing test matches its allocated columns to these rows by index.
const PoolCase kPoolCases[] = {
    {"loader files", gva::TakeLoaderFile, gva::FreeLoaderFile, gva::IsLoaderFileFree, kFileBase, kFileCursor, 8, 32892, 0, 0x1, false},
    {"archive records", gva::TakeArchiveRecord, gva::FreeArchiveRecord, gva::IsArchiveRecordFree, kArchiveBase, kArchiveCursor, 8, 24, 4, 0x2, false},
    {"archive streams", gva::TakeArchiveStream, gva::FreeArchiveStream, gva::IsArchiveStreamFree, kStreamBase, kStreamCursor, 50, 32908, 0, 0x2, false},
    {"requests", gva::TakeRequest, gva::FreeRequest, gva::IsRequestFree, kRequestBase, kRequestCursor, 16, 108, 12, 0x4, false},
    {"request groups", gva::TakeRequestGroup, gva::FreeRequestGroup, gva::IsRequestGroupFree, kGroupBase, kGroupCursor, 1, 12, 10, 0x10, true},
};

// Built on FilesTest because LoaderFilesTest would already have sized the loader-file pool, and
// some tests need every pool unallocated.
class LoaderPoolsTest : public FilesTest {};

// The request group keeps its flags in 16 bits at offset 10 of 12 bytes, so a 32-bit load would
// run past the element.
uint32_t in_use_word(const PoolCase& p, GuestVa e) { return p.in_use16 ? load16(e + p.in_use) : load32(e + p.in_use); }

TEST_F(LoaderPoolsTest, TakesWalkEachPoolInAddressOrderAndFindFreedElementsAgain) {
    call_guest(gva::SizeLoaderPools, {0x1F});
    for (const PoolCase& p : kPoolCases) {
        SCOPED_TRACE(p.name);
        const GuestVa base = load32(p.base);
        ASSERT_NE(base, 0u);
        EXPECT_EQ(load32(p.cursor), base);
        for (uint32_t i = 0; i < p.count; ++i) {
            const GuestVa e = base + i * p.size;
            // In a request group this byte is the upper half of the flags word, which then reads
            // 0x5A00. The element still counts as free, because only bit 0 means in use.
            store8(e + p.size - 1, 0x5A);  // a leftover byte the take must clear
            EXPECT_EQ(call_guest(p.take, {}), e) << i;
            EXPECT_EQ(load8(e + p.size - 1), 0u);
            EXPECT_EQ(in_use_word(p, e), 1u);
            EXPECT_EQ(call_guest(p.is_free, {e}), 0u);
        }
        EXPECT_EQ(load32(p.cursor), 0u) << "the last free element taken leaves the cursor at 0";
        EXPECT_EQ(call_guest(p.take, {}), 0u) << "exhausted";
        // Element 3 where the pool has one, so that the scan must pass elements in use; the single
        // request group uses element 0.
        const GuestVa again = base + (p.count > 3 ? 3 : 0) * p.size;
        call_guest(p.free, {again});
        EXPECT_EQ(call_guest(p.is_free, {again}), 1u);
        EXPECT_EQ(call_guest(p.take, {}), again);
        EXPECT_EQ(load32(p.cursor), 0u);
    }
}

TEST_F(LoaderPoolsTest, TheCursorMovesToTheNextFreeElementInRingOrder) {
    call_guest(gva::SizeLoaderPools, {0x1});
    const GuestVa base = load32(kFileBase);
    for (int i = 0; i < 8; ++i) call_guest(gva::TakeLoaderFile, {});
    // Freed in the order 6, 1 but handed out as 1, 6: the scan goes by address, not by the time of
    // the free.
    call_guest(gva::FreeLoaderFile, {base + 6 * kFileSize});
    call_guest(gva::FreeLoaderFile, {base + 1 * kFileSize});
    EXPECT_EQ(load32(kFileCursor), 0u) << "freeing never moves the cursor";
    EXPECT_EQ(call_guest(gva::TakeLoaderFile, {}), base + 1 * kFileSize);  // the scan from the base
    EXPECT_EQ(load32(kFileCursor), base + 6 * kFileSize);                  // the ring search after it
    EXPECT_EQ(call_guest(gva::TakeLoaderFile, {}), base + 6 * kFileSize);
    EXPECT_EQ(load32(kFileCursor), 0u);
}

TEST_F(LoaderPoolsTest, UnallocatedPoolsHandOutNothing) {
    for (const PoolCase& p : kPoolCases) EXPECT_EQ(call_guest(p.take, {}), 0u) << p.name;
    // The flags of a request are at offset 12, so with a pool at address 0 this word would be
    // those of the first request, and a sweep would turn 0x7 into 0x6.
    store32(12, 0x7);  // FreeFinishedRequests must not walk a pool at 0
    call_guest(gva::FreeFinishedRequests, {});
    EXPECT_EQ(load32(12), 0x7u);
}

TEST_F(LoaderPoolsTest, SizingAllocatesAndFreesByFlagBit) {
    struct Row {
        uint32_t flags;
        bool allocated[5];  // A, B, C, D, E
    };
    // The rows run one after another on the same pools, so 0x02 after 0x1F also checks that three
    // pools are freed. Bit 0x02 governs both archive pools, and 0x08 governs none, so that row
    // frees everything.
    const Row rows[] = {
        {0x15, {true, false, false, true, true}},
        {0x1F, {true, true, true, true, true}},
        {0x02, {false, true, true, false, false}},
        {0x08, {false, false, false, false, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        call_guest(gva::SizeLoaderPools, {r.flags});
        for (int i = 0; i < 5; ++i) {
            const PoolCase& p = kPoolCases[i];
            const GuestVa base = load32(p.base);
            EXPECT_EQ(base != 0, r.allocated[i]) << p.name;
            if (base == 0) {
                EXPECT_EQ(load32(p.cursor), 0u);
                continue;
            }
            // Checked first because indexing live with an unknown address would add an entry.
            ASSERT_EQ(heap->live.count(base), 1u);
            EXPECT_EQ(heap->live[base], p.count * p.size);
            EXPECT_EQ(load32(p.cursor), base);
            // The test heap fills blocks with 0xCD, so zeros at both ends show that the sizing
            // cleared the block.
            EXPECT_EQ(load8(base), 0u);
            EXPECT_EQ(load8(base + p.count * p.size - 1), 0u);
        }
    }
    // Sizing with the same flags again allocates nothing new.
    call_guest(gva::SizeLoaderPools, {0x02});
    // The log holds frees as well as allocations, so an equal count means the blocks were kept,
    // not replaced.
    const size_t calls = heap->calls.size();
    call_guest(gva::SizeLoaderPools, {0x02});
    EXPECT_EQ(heap->calls.size(), calls);
    call_guest(gva::SizeLoaderPools, {0});
    EXPECT_TRUE(heap->live.empty());
}

TEST_F(LoaderPoolsTest, ARefusedBlockLeavesThePoolUnallocatedAndUncleared) {
    heap->refuse = true;
    store32(kFileCursor, 0);
    // The loader-file pool is 8 * 32892 bytes, so clearing that much from address 0 would cover
    // this byte.
    store8(0x100, 0xAB);  // what a clear of address 0 would hit
    call_guest(gva::SizeLoaderPools, {0x1});
    EXPECT_EQ(load32(kFileBase), 0u);
    EXPECT_EQ(load32(kFileCursor), 0u);
    EXPECT_EQ(load8(0x100), 0xABu);
    heap->refuse = false;
    call_guest(gva::SizeLoaderPools, {0x1});
    EXPECT_NE(load32(kFileBase), 0u) << "a later sizing tries again";
}

TEST_F(LoaderPoolsTest, OnlyOneRequestGroupExists) {
    call_guest(gva::SizeLoaderPools, {0x10});
    store32(load32(kGroupBase), 0x1234);  // leftovers a new group must not keep
    const GuestVa g = call_guest(gva::CreateRequestGroup, {});
    ASSERT_EQ(g, load32(kGroupBase));
    EXPECT_EQ(load32(g + kGroupHead), 0u);
    EXPECT_EQ(load16(g + kGroupFlags16), 1u);
    // The pool has a single element, so a second group is refused until the first is freed.
    EXPECT_EQ(call_guest(gva::CreateRequestGroup, {}), 0u);
    call_guest(gva::FreeRequestGroup, {g});
    EXPECT_EQ(call_guest(gva::CreateRequestGroup, {}), g);
}

TEST_F(LoaderPoolsTest, FreeFinishedRequestsFreesOnlyReleasedDoneRequests) {
    call_guest(gva::SizeLoaderPools, {0x4});
    const GuestVa base = load32(kRequestBase);
    // A request is freed only when 0x1, 0x2 and 0x4 are all set, and the free clears just 0x1: 0x7
    // becomes 0x6, while 0x3 and 0x5 each lack a bit and stay. Other bits do not matter, so 0xF
    // becomes 0xE.
    const uint32_t flags[] = {0x7, 0x3, 0x5, 0x1, 0xF};
    const uint32_t after[] = {0x6, 0x3, 0x5, 0x1, 0xE};
    // Uses elements 0, 3, 6, 9 and 12 of 16, so the sweep has to carry on past the free ones
    // between them.
    for (int i = 0; i < 5; ++i) store32(base + (i * 3) * kRequestSize + kReqFlags, flags[i]);
    call_guest(gva::FreeFinishedRequests, {});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(load32(base + (i * 3) * kRequestSize + kReqFlags), after[i]) << i;
}

// Every take and free starts with the once-set flag and ends with the empty stub; the
// predicates call neither.
TEST_F(LoaderPoolsTest, TakesAndFreesAreBracketedByTheOnceFlagAndTheStub) {
    call_guest(gva::SizeLoaderPools, {0x1F});
    // The whole log is compared, so a second call of either routine would fail as well as a
    // missing one.
    const std::vector<GuestVa> bracket = {gva::SetOnceFlag, gva::EmptyStub};
    for (const PoolCase& p : kPoolCases) {
        SCOPED_TRACE(p.name);
        marks.clear();
        const GuestVa e = call_guest(p.take, {});
        EXPECT_EQ(marks, bracket);
        marks.clear();
        call_guest(p.is_free, {e});
        EXPECT_TRUE(marks.empty());
        call_guest(p.free, {e});
        EXPECT_EQ(marks, bracket);
    }
    marks.clear();
    // No request is in use here, so the two marks come from the sweep itself, which makes both
    // calls even with nothing to free.
    call_guest(gva::FreeFinishedRequests, {});
    EXPECT_EQ(marks, bracket);
    marks.clear();
    EXPECT_NE(call_guest(gva::TakeLoaderFile, {}), 0u);
    EXPECT_EQ(marks, bracket);
}
}  // namespace
