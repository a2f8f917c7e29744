/*
 * Checks the sound code's memory calls, which pass through to the title heap, and its clock and
 * once-set flag. The memory tests read the heap's recorded calls for the arguments, and rely on
 * fresh blocks being filled with 0xCD to tell cleared bytes from untouched ones. The clock tests
 * replace the tick count and vary the divisor and the x87 precision.
 */
#include <cmath>

#include "tests/title/files/files_fixture.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

namespace {
// Adds nothing to the base fixture; it gives the memory tests a name of their own.
class SoundMemoryTest : public FilesTest {};

TEST_F(SoundMemoryTest, AllocClearsEveryByteAndHandsTheHeapItsTags) {
    const GuestVa b = call_guest(gva::SndAlloc, {7, 40});
    ASSERT_NE(b, 0u);
    for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(load8(b + i), 0u) << i;
    EXPECT_EQ(load8(b + 40), 0xCDu) << "nothing past the block";
    ASSERT_EQ(heap->calls.size(), 1u);
    const TestHeap::Call& c = heap->calls[0];
    EXPECT_EQ(c.va, gva::TitleAlloc);
    // The tag and the size come first, in the order the caller gave them; the other four are the
    // same fixed values that this wrapper must hand over.
    const uint32_t expect[] = {7, 40, 4, 0x2441C8, 0x2441A0, 23};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.arg[i], expect[i]) << i;

    const GuestVa z = call_guest(gva::SndAllocZeroed, {3});
    ASSERT_NE(z, 0u);
    // Three bytes are no whole word, so the last byte shows that the remainder is cleared too.
    // This variant passes tag 0.
    EXPECT_EQ(load8(z + 2), 0u);
    EXPECT_EQ(heap->calls.back().arg[0], 0u);
    EXPECT_EQ(heap->calls.back().arg[1], 3u);
}

TEST_F(SoundMemoryTest, ZeroSizeAndRefusedAllocationsWriteNothing) {
    const GuestVa b = call_guest(gva::SndAlloc, {0, 0});
    // A size of zero still goes to the heap and yields a block, not 0.
    EXPECT_EQ(b, kHeapStart);
    EXPECT_EQ(load8(b), 0xCDu) << "the heap's filler, not cleared";
    heap->refuse = true;
    EXPECT_EQ(call_guest(gva::SndAlloc, {0, 16}), 0u);
    EXPECT_EQ(call_guest(gva::SndAllocZeroed, {16}), 0u);
    put_text(kScratch, "abc");
    EXPECT_EQ(call_guest(gva::SndStrDup, {kScratch}), 0u);
}

TEST_F(SoundMemoryTest, StrDupCopiesIntoAClearedBlockOfTheLengthPlusOne) {
    put_text(kScratch, "");
    const GuestVa e = call_guest(gva::SndStrDup, {kScratch});
    ASSERT_NE(e, 0u);
    EXPECT_EQ(heap->live[e], 1u);
    EXPECT_EQ(load8(e), 0u);
    put_text(kScratch, "bank01");
    const GuestVa s = call_guest(gva::SndStrDup, {kScratch});
    EXPECT_EQ(heap->live[s], 7u);
    EXPECT_EQ(text_at(s), "bank01");
    // Noted so that a null source can be shown to return 0 without asking the heap.
    const size_t calls = heap->calls.size();
    EXPECT_EQ(call_guest(gva::SndStrDup, {0}), 0u);
    EXPECT_EQ(heap->calls.size(), calls);
}

TEST_F(SoundMemoryTest, ReallocLeavesNewBytesUnclearedAndKeepsTheOldBlockOnFailure) {
    const GuestVa n = call_guest(gva::SndRealloc, {0, 4});
    ASSERT_NE(n, 0u);
    EXPECT_EQ(load32(n), 0xCDCDCDCDu);
    const TestHeap::Call& c = heap->calls.back();
    EXPECT_EQ(c.va, gva::TitleRealloc);
    const uint32_t expect[] = {0, 0, 4, 4, 0x2441FC, 0x2441D4, 40};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(c.arg[i], expect[i]) << i;

    store32(n, 0x11223344);
    // The wrapper takes tag, block, size, but the heap receives block, tag, size; swapping them
    // back would resize the wrong address.
    const GuestVa grown = call_guest(gva::SndReallocTagged, {9, n, 8});
    EXPECT_EQ(load32(grown), 0x11223344u);
    EXPECT_EQ(load32(grown + 4), 0xCDCDCDCDu);
    EXPECT_EQ(heap->calls.back().arg[1], 9u) << "the tag is passed through";

    heap->refuse = true;
    EXPECT_EQ(call_guest(gva::SndReallocTagged, {0, grown, 64}), 0u);
    // After a refusal the old block is still live with its contents, so the caller still owns it
    // and has to free it.
    EXPECT_EQ(heap->live.count(grown), 1u);
    EXPECT_EQ(load32(grown), 0x11223344u);

    call_guest(gva::SndRealloc, {grown, 0});  // a zero size reaches the heap as it is
    EXPECT_EQ(heap->calls.back().arg[0], grown);
    EXPECT_EQ(heap->calls.back().arg[2], 0u);
}

TEST_F(SoundMemoryTest, FreesReturnTheBlockToTheTitleHeap) {
    const GuestVa a = call_guest(gva::SndAlloc, {0, 8}), b = call_guest(gva::SndAlloc, {0, 8});
    call_guest(gva::SndFree, {a});
    call_guest(gva::SndFreeBlock, {b});
    EXPECT_TRUE(heap->live.empty());
    EXPECT_EQ(heap->calls.back().va, gva::TitleFree);
    EXPECT_EQ(heap->calls.back().arg[0], b);
}

class SoundClockTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        mark_fakes.clear();  // the real once-set flag
    }
};

TEST_F(SoundClockTest, TheClockTakesTheTickCountAsUnsigned) {
    // The largest tick count: read as signed it would be -1 and give -0.001 seconds.
    uint32_t tick = 0xFFFFFFFFu;
    ScopedFake ticks(gva::SysGetTickCount, [&] {
        answer_eax(tick);
        ret();
    });
    storef32(0x231248, 1000.0f);
    const double exact = 4294967295.0 / 1000.0;
    cpu.x87_control = 0x027F;
    EXPECT_EQ(call_guest_f(gva::SndGetTime, {}), exact);
    cpu.x87_control = 0x007F;
    // With 24-bit precision the quotient is rounded to a float before it is returned, hence the
    // double cast.
    EXPECT_EQ(call_guest_f(gva::SndGetTime, {}), static_cast<double>(static_cast<float>(exact)));
    storef32(0x231248, 4.0f);  // the divisor is read at every call
    tick = 6;
    EXPECT_EQ(call_guest_f(gva::SndGetTime, {}), 1.5);
}

TEST_F(SoundClockTest, TheOnceFlagIsSetOnceAndEaxIsKept) {
    cpu.eax = 0x12345678;
    call_guest(gva::SetOnceFlag, {});
    EXPECT_EQ(load32(kOnceFlag), 1u);
    cpu.eax = 0x9ABCDEF0;
    EXPECT_EQ(call_guest(gva::SetOnceFlag, {}), 0x9ABCDEF0u);
    EXPECT_EQ(load32(kOnceFlag), 1u);
    // A value other than 0 or 1 shows that the flag is tested for being nonzero and is then left
    // as it is.
    store32(kOnceFlag, 5);
    call_guest(gva::SetOnceFlag, {});
    EXPECT_EQ(load32(kOnceFlag), 5u);
}
}  // namespace
