// The heap wrappers against recording fakes of the process heap (what they pass on) and against
// the guest heap itself (what a caller gets back); the memory-status routines against a faked
// status record; the memory report through the real formatted print and debug output.
#include <gtest/gtest.h>

#include <string>

#include "host/core/guest_heap.h"
#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"
#include "tests/support/log_capture.h"

namespace {

// An arbitrary value that the tests recognise when a wrapper passes it on as the heap argument.
constexpr uint32_t kHeapHandle = 0x00ABC000;
constexpr GuestVa kHeapStart = 0x01000000, kHeapEnd = 0x01800000;
// Lies below kHeapStart, so it cannot be mistaken for a block of the configured guest heap.
constexpr GuestVa kBlock = 0x00500000;

// Gives each test the process heap word and a freshly configured guest heap. Tests that install
// the fakes look only at the arguments passed on; the others let the calls reach the guest heap.
class TitleHeap : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        store32(kProcessHeapWordVa, kHeapHandle);
        guest_heap().configure(kHeapStart, kHeapEnd, true);
    }
};

// Fakes the process heap: the getter, and allocate / reallocate answering kBlock, free 1.
void fake_heap(CallLog& log) {
    log.fake(gva::SysGetProcessHeap, kHeapHandle);
    // The last number is four bytes for each argument: 12 for heap, flags and size, and 16 for the
    // reallocation, which also takes the block.
    log.fake(gva::SysHeapAlloc, kBlock, 12);
    log.fake(gva::SysHeapReAlloc, kBlock, 16);
    log.fake(gva::SysHeapFree, 1, 12);
}

// What each wrapper passes to the heap: (heap, flags, size) for an allocation.
TEST_F(TitleHeap, WrappersPassSizeAndFlagsToTheProcessHeap) {
    struct Case {
        const char* name;
        GuestVa routine;
        std::initializer_list<uint32_t> args;
        uint32_t flags, size;
    };
    // The wrappers keep the size in different places: second for TitleAlloc and TitleHeapAlloc,
    // first for TitleAllocSizeFirst, third for TitleRealloc. TitleCalloc multiplies its second and
    // third arguments, 3 * 12 = 36, and adds flag 8 for zeroed memory. Reallocating block 0
    // becomes a plain allocation.
    const Case cases[] = {
        {"TitleAlloc of 0 bytes", gva::TitleAlloc, {0x77, 0, 4, 0x300, 0x310, 325}, 0, 0},
        {"TitleAlloc", gva::TitleAlloc, {0, 100, 6, 0, 0, 1}, 0, 100},
        {"TitleAllocSizeFirst", gva::TitleAllocSizeFirst, {40, 1, 2}, 0, 40},
        {"TitleCalloc zero-fills", gva::TitleCalloc, {1, 3, 12, 2}, 8, 36},
        {"TitleCalloc of 0 x anything", gva::TitleCalloc, {1, 0, 0x10000, 2}, 8, 0},
        {"TitleRealloc of block 0", gva::TitleRealloc, {0, 1, 100, 2}, 0, 100},
        {"TitleHeapAlloc keeps its flags", gva::TitleHeapAlloc, {1, 20, 2, 8}, 8, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case keeps the counts below from including earlier cases.
        CallLog log;
        fake_heap(log);
        EXPECT_EQ(call_guest(c.routine, c.args), kBlock);
        const auto allocs = log.calls_of(gva::SysHeapAlloc);
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].arg[0], kHeapHandle);
        EXPECT_EQ(allocs[0].arg[1], c.flags);
        EXPECT_EQ(allocs[0].arg[2], c.size);
        EXPECT_EQ(log.count(gva::SysHeapReAlloc), 0u);
    }
}

TEST_F(TitleHeap, CallocRefusesAProductBeyondThirtyTwoBits) {
    CallLog log;
    fake_heap(log);
    // 0x10000 * 0x10000 is 2^32, which would wrap to 0 in 32 bits, and 0xFFFFFFFF * 2 would wrap
    // to 0xFFFFFFFE. Passing on either would give the caller a block smaller than it asked for, so
    // the answer is 0 and the heap is not called.
    EXPECT_EQ(call_guest(gva::TitleCalloc, {1, 0x10000, 0x10000, 2}), 0u);
    EXPECT_EQ(call_guest(gva::TitleCalloc, {1, 0xFFFFFFFF, 2, 2}), 0u);
    EXPECT_EQ(log.count(gva::SysHeapAlloc), 0u);
    // The largest product that fits is still asked for.
    EXPECT_EQ(call_guest(gva::TitleCalloc, {1, 0xFFFF, 0x10001, 2}), kBlock);
    // 0xFFFF * 0x10001 is exactly 0xFFFFFFFF, one below the first product that is refused.
    EXPECT_EQ(log.calls_of(gva::SysHeapAlloc).at(0).arg[2], 0xFFFFFFFFu);
}

TEST_F(TitleHeap, ReallocAndFreeHandTheBlockToTheHeap) {
    CallLog log;
    fake_heap(log);
    // The block and the new size are the first and third arguments; the second and fourth do not
    // show up in the heap call.
    EXPECT_EQ(call_guest(gva::TitleRealloc, {0x600000, 1, 64, 2}), kBlock);
    const auto re = log.calls_of(gva::SysHeapReAlloc);
    ASSERT_EQ(re.size(), 1u);
    EXPECT_EQ(re[0].arg[0], kHeapHandle);
    EXPECT_EQ(re[0].arg[1], 0u);
    EXPECT_EQ(re[0].arg[2], 0x600000u);
    EXPECT_EQ(re[0].arg[3], 64u);

    EXPECT_EQ(call_guest(gva::TitleFree, {0x600000}), 1u);
    const auto frees = log.calls_of(gva::SysHeapFree);
    ASSERT_EQ(frees.size(), 1u);
    EXPECT_EQ(frees[0].arg[0], kHeapHandle);
    EXPECT_EQ(frees[0].arg[1], 0u);
    EXPECT_EQ(frees[0].arg[2], 0x600000u);
}

// Over the guest heap: zero-filled blocks, a reallocation that keeps the old bytes, a free.
TEST_F(TitleHeap, BlocksFromTheGuestHeap) {
    const GuestVa dirty = call_guest(gva::TitleAlloc, {0, 64, 4, 0, 0, 1});
    ASSERT_NE(dirty, 0u);
    // Leaves nonzero bytes in a block that is then freed, so that if the heap hands the same
    // memory out again, the zero check below depends on real clearing.
    for (uint32_t i = 0; i < 64; i += 4) store32(dirty + i, 0xCCCCCCCC);
    call_guest(gva::TitleFree, {dirty});

    const GuestVa zeroed = call_guest(gva::TitleCalloc, {0, 16, 4, 0});
    ASSERT_NE(zeroed, 0u);
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(load32(zeroed + i), 0u) << i;

    // Each word gets its own value, 0x1000 plus its offset, so a word copied to the wrong place
    // shows up as well as a lost one.
    for (uint32_t i = 0; i < 64; i += 4) store32(zeroed + i, 0x1000 + i);
    const GuestVa grown = call_guest(gva::TitleRealloc, {zeroed, 0, 4096, 0});
    ASSERT_NE(grown, 0u);
    // Only the first 64 bytes are compared, as the old block had no content for the rest of the
    // 4096.
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(load32(grown + i), 0x1000 + i) << i;
    EXPECT_EQ(call_guest(gva::TitleFree, {grown}), 1u);
    GuestHeapBlock block;
    // The heap still finds a freed block by its address, with its freed mark set.
    ASSERT_TRUE(heap_find_block(grown, &block));
    EXPECT_TRUE(block.freed);
}

// Blocks of a link chain: +0 next, +4 previous.
void link_chain(std::initializer_list<GuestVa> blocks) {
    GuestVa prev = 0;
    for (GuestVa b : blocks) {
        store32(b + 4, prev);
        store32(b + 0, 0);
        if (prev) store32(prev + 0, b);
        prev = b;
    }
}

// The blocks handed to TitleFree, in call order, so a comparison checks the order as well as the
// set.
std::vector<uint32_t> freed(const CallLog& log) {
    std::vector<uint32_t> v;
    for (const auto& c : log.calls_of(gva::TitleFree)) v.push_back(c.arg[0]);
    return v;
}

TEST_F(TitleHeap, FreeLinkChainFreesFrontToBack) {
    constexpr GuestVa a = kScratch, b = kScratch + 0x100, c = kScratch + 0x200, d = kScratch + 0x300;
    struct Case {
        const char* name;
        std::initializer_list<GuestVa> chain;
        GuestVa first;
        std::vector<uint32_t> freed;
    };
    // In the case of four blocks, d's previous word still points at c, so freeing only d shows
    // that the walk follows next words alone.
    const Case cases[] = {
        {"one block", {a}, a, {a}},
        {"three blocks", {a, b, c}, a, {a, b, c}},
        // Handed the last block of a longer chain, only that block goes.
        {"the last block of four", {a, b, c, d}, d, {d}},
        {"null", {}, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test_guest_clear(kScratch, 0x1000);
        store32(4, 0xBAD00000);  // what a walk through a null next word would free
        link_chain(k.chain);
        CallLog log;
        log.fake(gva::TitleFree, 1);
        call_guest_v(gva::FreeLinkChain, {k.first});
        EXPECT_EQ(freed(log), k.freed);
    }
}

// The free count is deliberately not a multiple of 1024, so a routine that rounds can be told from
// one that passes bytes through.
constexpr uint32_t kTotalPhys = 0x04000000, kAvailPhys = 0x012345FF;

// The system library's memory-status query, filling the record as the library does.
void fake_memory_status(CallLog& log) {
    log.fake(gva::SysGlobalMemoryStatus,
             [](const CallLog::Call& c) {
                 const GuestVa r = c.arg[0];
                 // The order is record size (8 words, 32 bytes), load, then total and free for
                 // physical memory, page file and virtual memory.
                 const uint32_t words[8] = {32, 7, kTotalPhys, kAvailPhys, 0x1801, 0x2BFF, 0x7FFE0000, 0x5566AA7};
                 for (uint32_t i = 0; i < 8; ++i) store32(r + 4 * i, words[i]);
                 return 0u;
             },
             4);
}

TEST_F(TitleHeap, PhysicalMemoryQueries) {
    CallLog log;
    fake_memory_status(log);
    // Sound-bank counts that the second query adds up and does not report.
    store32(0x339CAC, 0x100);
    store32(0x3F1600 + 4 * 3, kScratch + 0x800);
    store32(kScratch + 0x800 + 20, 0x55);

    const GuestVa used = kScratch, other = kScratch + 4;
    // Starts the second output at a value neither query should leave, so that both the free count
    // and the later 0 must have been written.
    store32(other, 0xFFFFFFFF);
    call_guest_v(gva::GetPhysicalMemoryUse, {used, other});
    // Exact bytes, without rounding: 0x04000000 - 0x012345FF = 0x02DCBA01.
    EXPECT_EQ(load32(used), kTotalPhys - kAvailPhys);
    EXPECT_EQ(load32(other), kAvailPhys);

    // Clears the first query's answer, which is equal to the one expected from the second.
    store32(used, 0);
    store32(other, 0xFFFFFFFF);
    call_guest_v(gva::GetPhysicalMemoryUsed, {used, other});
    EXPECT_EQ(load32(used), kTotalPhys - kAvailPhys);
    EXPECT_EQ(load32(other), 0u);
    EXPECT_EQ(log.count(gva::SysGlobalMemoryStatus), 2u);
}

TEST_F(TitleHeap, DumpMemoryStatusWritesSevenLinesInWholeKilobytes) {
    // The addresses the routine reads its formats from, in printing order. That order differs from
    // the record's: virtual memory comes first and load last.
    const GuestVa formats[] = {0x263E30, 0x263E54, 0x263E78, 0x263E9C, 0x263EC0, 0x263EE0, 0x263F00};
    const char* labels[] = {"total virtual", "free virtual", "total phys", "free phys", "total page", "free page",
                            "load"};
    for (int i = 0; i < 7; ++i) put_text(formats[i], std::string(labels[i]) + " %u");
    CallLog log;
    fake_memory_status(log);

    log_capture_begin();
    // Argument 0 asks for the printout. The answer is the raw free physical byte count, not the
    // rounded figure that is printed.
    EXPECT_EQ(call_guest(gva::DumpMemoryStatus, {0}), kAvailPhys);
    const std::string out = log_capture_end();
    // Sizes are rounded down to whole kilobytes but printed in bytes: 0x012345FF becomes
    // 0x01234400, which is 19088384, and 0x1801 (6145) becomes 6144. The load is printed as it is.
    EXPECT_EQ(out,
              "INFO  [title] total virtual 2147352576\n"
              "INFO  [title] free virtual 89548800\n"
              "INFO  [title] total phys 67108864\n"
              "INFO  [title] free phys 19088384\n"
              "INFO  [title] total page 6144\n"
              "INFO  [title] free page 10240\n"
              "INFO  [title] load 7\n");

    log_capture_begin();
    CallLog quiet;
    quiet.fake(gva::CrtSprintf);
    quiet.fake(gva::SysOutputDebugString, 0, 4);
    call_guest(gva::DumpMemoryStatus, {1});
    EXPECT_EQ(log_capture_end(), "");
    EXPECT_EQ(quiet.calls().size(), 0u);
    // The count still stands at the one query of the first call, so a nonzero argument skips the
    // status query as well as the printing.
    EXPECT_EQ(log.count(gva::SysGlobalMemoryStatus), 1u);
}

}  // namespace
