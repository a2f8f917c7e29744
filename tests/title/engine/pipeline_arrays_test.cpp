/*
 * Checks how guest routines give an array record its storage: pointing it at caller memory,
 * adopting or allocating a block, resizing, releasing and opening for writing. The fixture lays
 * out one set by hand, and the tests read the second record's words back after the calls. Opening
 * reaches that record through the set's slot table, while the other routines take its address.
 * Spies on copy and free pass the call on, so the real work still happens.
 */
#include <vector>

#include "tests/title/engine/pipeline_fixture.h"

using namespace engine_test;
using namespace pipeline_test;

GUEST_EXTERN(EngPipelineArraySetExternal, 0x1B6166)
GUEST_EXTERN(EngPipelineArrayAdopt, 0x1B61ED)
GUEST_EXTERN(EngPipelineArrayAllocate, 0x1B6274)
GUEST_EXTERN(EngPipelineArrayResize, 0x1B630E)
GUEST_EXTERN(EngPipelineArrayRelease, 0x1B6387)
GUEST_EXTERN(EngPipelineArrayOpenForWrite, 0x1B63D7)
GUEST_EXTERN(EngArenaAlloc, 0x1C588A)
GUEST_EXTERN(EngArenaFree, 0x1C5540)

namespace {
constexpr GuestVa kSet = kScratch + 0x8000, kTables = kScratch + 0x9000, kDecls = kScratch + 0x9800;
constexpr GuestVa kCaller = kScratch + 0xA000;

// Each 28-byte record after the set's 20-byte header holds 16-bit flags at 0, 16-bit element size
// at 2, data at 4, write cursor at 8, capacity at 12, elements in use at 16, declaration at 20 and
// that declaration's word +4 at 24. Of the flags, 2 marks external data, 4 lets it be written in
// place and 8 is set once opened.
class PipelineArrayTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        ASSERT_EQ(open(), kGlobals);
        test_guest_clear(kSet, 20 + 2 * 28);
        store16(kSet + 2, 2);
        store32(kSet + 8, kTables);  // slots: 0 -> array 1, 1 -> none
        store32(kTables + 0, 1);
        store32(kTables + 4, 0xFFFFFFFF);
        // Indexed by record, not by slot: slot 0 maps to record 1, so it binds entry 1, kDecls +
        // 12.
        store32(kSet + 16, kTables + 16);  // declaration pointers
        store32(kTables + 16, kDecls);
        store32(kTables + 20, kDecls + 12);
        store32(kDecls + 12 + 4, 0x5151);
        for (uint32_t i = 0; i < 64; i += 4) store32(kCaller + i, 0xC0DE0000 + i);
    }
    static constexpr GuestVa kArray = kSet + 20 + 28;
};

TEST_F(PipelineArrayTest, OpeningBindsOnceAndResetsTheCursor) {
    EXPECT_EQ(call_guest(gva::EngPipelineArrayOpenForWrite, {kSet, 1}), 0u) << "slot without array";
    EXPECT_EQ(load32(kSet + 20 + 20), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineArrayOpenForWrite, {kSet, 0}), kArray);
    EXPECT_EQ(load32(kArray + 20), kDecls + 12);
    EXPECT_EQ(load32(kArray + 24), 0x5151u);
    EXPECT_EQ(load16(kArray) & 8, 8);
    call_guest(gva::EngPipelineArrayAllocate, {kArray, 4, 8});
    store32(kArray + 8, load32(kArray + 4) + 16);
    // A second binding would pick up this other declaration and show in word 20.
    store32(kTables + 20, kDecls);
    EXPECT_EQ(call_guest(gva::EngPipelineArrayOpenForWrite, {kSet, 0}), kArray);
    EXPECT_EQ(load32(kArray + 20), kDecls + 12) << "bound once";
    EXPECT_EQ(load32(kArray + 8), load32(kArray + 4));
}

TEST_F(PipelineArrayTest, ExternalStorageIsCopiedUnlessWritableInPlace) {
    std::vector<uint32_t> copies;
    ScopedFake memcpy_spy(gva::CrtMemcpy, [&] {
        copies.push_back(stack_arg32(2));
        memcpy_spy.previous()();
    });
    call_guest(gva::EngPipelineArraySetExternal, {kArray, kCaller, 12, 5});
    // Makes use differ from capacity: 3 x 12 = 36 bytes must be copied, not 5 x 12 = 60.
    store32(kArray + 16, 3);  // three in use
    EXPECT_EQ(load16(kArray), 3);
    ASSERT_EQ(call_guest(gva::EngPipelineArrayOpenForWrite, {kSet, 0}), kArray);
    const GuestVa copy = load32(kArray + 4);
    EXPECT_NE(copy, kCaller);
    EXPECT_EQ(copies, (std::vector<uint32_t>{36})) << "used x element size";
    for (uint32_t i = 0; i < 36; i += 4) EXPECT_EQ(load32(copy + i), 0xC0DE0000 + i);
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(load32(kCaller + i), 0xC0DE0000 + i);
    EXPECT_EQ(load16(kArray) & 2, 0) << "owned now";
    EXPECT_EQ(load32(kArray + 12), 5u);
    EXPECT_EQ(load32(kArray + 16), 3u);
    EXPECT_EQ(load32(kArray + 8), copy);

    call_guest(gva::EngPipelineArraySetExternal, {kArray, kCaller, 12, 5});
    store16(kArray, load16(kArray) | 4);
    ASSERT_EQ(call_guest(gva::EngPipelineArrayOpenForWrite, {kSet, 0}), kArray);
    EXPECT_EQ(load32(kArray + 4), kCaller);
    EXPECT_EQ(copies.size(), 1u);
}

TEST_F(PipelineArrayTest, OwnDataIsFreedOnlyWhenReplaced) {
    std::vector<uint32_t> freed;
    ScopedFake free_spy(gva::EngArenaFree, [&] {
        freed.push_back(stack_arg32(1));
        free_spy.previous()();
    });
    call_guest(gva::EngPipelineArrayAllocate, {kArray, 4, 8});
    const GuestVa own = load32(kArray + 4);
    // Passing the array its own block as external data gives up ownership, so replacing it next
    // frees nothing.
    call_guest(gva::EngPipelineArraySetExternal, {kArray, own, 8, 4});
    EXPECT_TRUE(freed.empty()) << "same data";
    call_guest(gva::EngPipelineArraySetExternal, {kArray, kCaller, 8, 4});
    EXPECT_TRUE(freed.empty()) << "external data is not the array's";
    EXPECT_EQ(call_guest(gva::EngPipelineArrayRelease, {kArray}), 0u);
    EXPECT_TRUE(freed.empty());
    // Word 0 shares its upper half with the element size, which survives release, so just the
    // flags are compared there.
    for (uint32_t w : {0u, 4u, 12u, 16u}) EXPECT_EQ(load32(kArray + w) & (w ? 0xFFFFFFFF : 0xFFFF), 0u) << w;
    EXPECT_EQ(load16(kArray + 2), 8u) << "stride stays";
    call_guest(gva::EngPipelineArrayRelease, {kArray});
    EXPECT_TRUE(freed.empty()) << "no data";

    const GuestVa block = call_guest(gva::EngArenaAlloc, {arena(), 64});
    call_guest(gva::EngPipelineArrayAdopt, {kArray, block, 16, 4});
    EXPECT_EQ(load16(kArray) & 3, 1);
    call_guest(gva::EngPipelineArrayAllocate, {kArray, 2, 8});
    EXPECT_EQ(freed, (std::vector<uint32_t>{block})) << "the adopted block is owned";
}

TEST_F(PipelineArrayTest, ResizeAndElementSize) {
    // Count comes before element size here, the reverse of the external call. The size keeps its
    // low 16 bits: 0x10004 becomes 4.
    call_guest(gva::EngPipelineArrayAllocate, {kArray, 10, 0x10004});
    EXPECT_EQ(load16(kArray + 2), 4u);
    EXPECT_EQ(load32(load32(kArray + 4) - 32 + 8), 64u) << "40 bytes rounded up";
    // Growing to 20 keeps these 8 in use; shrinking to 5 cuts them to 5.
    store32(kArray + 16, 8);
    call_guest(gva::EngPipelineArrayResize, {kArray, 20});
    EXPECT_EQ(load32(kArray + 16), 8u);
    EXPECT_EQ(load32(kArray + 12), 20u);
    EXPECT_GE(load32(load32(kArray + 4) - 32 + 8), 80u);
    call_guest(gva::EngPipelineArrayResize, {kArray, 5});
    EXPECT_EQ(load32(kArray + 16), 5u);
    EXPECT_EQ(load32(kArray + 8), load32(kArray + 4));
}

TEST_F(PipelineArrayTest, AnEmptyArenaLeavesTheArrayWithoutData) {
    fail_allocation(1);
    call_guest(gva::EngPipelineArrayAllocate, {kArray, 100, 64});  // beyond the region: grows
    EXPECT_EQ(load32(kArray + 4), 0u);
    EXPECT_EQ(load32(kArray + 8), 0u);
    // Capacity is set even though the allocation failed, so it does not prove that data exists.
    EXPECT_EQ(load32(kArray + 12), 100u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));

    call_guest(gva::EngPipelineArraySetExternal, {kArray, kCaller, 64, 100});
    fail_allocation(1);
    // The copy needs 6400 bytes; when that fails, the record must still describe the caller's data
    // as before.
    EXPECT_EQ(call_guest(gva::EngPipelineArrayOpenForWrite, {kSet, 0}), 0u);
    EXPECT_EQ(load32(kArray + 4), kCaller);
    EXPECT_EQ(load16(kArray) & 2, 2);
    EXPECT_EQ(load32(kArray + 16), 100u);
}
}  // namespace
