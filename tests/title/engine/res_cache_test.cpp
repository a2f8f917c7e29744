#include <memory>
#include <vector>

#include "tests/title/engine/engine_fixture.h"

using namespace engine_test;

GUEST_EXTERN(EngResCacheOpen, 0x1BA450)
GUEST_EXTERN(EngResCacheClose, 0x1BA5D0)
GUEST_EXTERN(EngResCacheAlloc, 0x1BA7C1)
GUEST_EXTERN(EngResCacheFree, 0x1BA626)
GUEST_EXTERN(EngResCacheTouch, 0x1BA986)
GUEST_EXTERN(EngResCacheNextFrame, 0x1BA6BD)
GUEST_EXTERN(EngResCacheSetSize, 0x1BAA05)
GUEST_EXTERN(EngResCacheGetSize, 0x1BAB13)
GUEST_EXTERN(EngResCacheGetFrameBytes, 0x1BAB23)

namespace {
constexpr uint32_t kPartOffset = 0x2000;
constexpr GuestVa kPart = kGlobals + kPartOffset;
constexpr GuestVa kOpenCount = 0x3BD8AC;
constexpr GuestVa kConfiguredSize = kGlobals + 0x150;
constexpr GuestVa kObject = 0x5150;
constexpr GuestVa kRelease = 0x1C7100;
constexpr GuestVa kArenaRelease = 0x1CAC89;
constexpr GuestVa kSlots = kScratch + 0x100;  // slot word n at kSlots + 4n
// kOutOfMemory is left when the arena's block can't be had, kNoRoom when the arena can't be made
// in its block or can't hold a request.
constexpr EngError kNoRoom{1, 12}, kOutOfMemory{0, 0x80000013};

class ResCacheTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        baseline_ = live_blocks();
        release_ = std::make_unique<ScopedFake>(kRelease, [this] {
            released_.push_back(stack_arg32(0));
            answer_eax(0);
            ret();
        });
        arena_release_ = std::make_unique<ScopedFake>(kArenaRelease, [] {
            answer_eax(1);
            ret();
        });
    }
    void TearDown() override {
        if (load32(kOpenCount) != 0) close();
        EXPECT_EQ(live_blocks(), baseline_) << "memory-table allocations and frees do not match";
        release_.reset();
        arena_release_.reset();
        EngineTest::TearDown();
    }
    // The size isn't an argument of the open call but comes from kConfiguredSize, so it has to be
    // stored first. The answer is kObject, or 0 on failure.
    static uint32_t open(uint32_t size) {
        store32(kConfiguredSize, size);
        return call_guest(gva::EngResCacheOpen, {kObject, kPartOffset, 40});
    }
    static void close() { EXPECT_EQ(call_guest(gva::EngResCacheClose, {kObject, kPartOffset, 40}), kObject); }
    static GuestVa alloc(uint32_t size, unsigned slot) {
        return call_guest(gva::EngResCacheAlloc, {0xAB, kSlots + 4 * slot, size, kRelease});
    }
    static void next_frame() { call_guest(gva::EngResCacheNextFrame, {}); }
    static uint32_t frame_bytes() { return call_guest(gva::EngResCacheGetFrameBytes, {}); }
    static uint32_t in_use() { return load32(kPart + 4); }
    static uint32_t evicted() { return load32(kPart + 8); }
    // A list from its head's next end.
    static std::vector<GuestVa> list(GuestVa head) {
        // The lists are circular: the head of an empty one points at itself, so the loop body
        // doesn't run.
        std::vector<GuestVa> v;
        for (GuestVa e = load32(head); e != head; e = load32(e)) v.push_back(e);
        return v;
    }
    // The words at +32 and +36 hold the addresses of the two list heads, so the lists can trade
    // roles without any entry being relinked.
    static std::vector<GuestVa> older() { return list(load32(kPart + 32)); }
    static std::vector<GuestVa> current() { return list(load32(kPart + 36)); }

    uint32_t baseline_ = 0;
    std::vector<GuestVa> released_;
    std::unique_ptr<ScopedFake> release_, arena_release_;
};

TEST_F(ResCacheTest, OpenTakesTheConfiguredSizeAndCloseGivesTheBlockBack) {
    allocations().clear();
    ASSERT_EQ(open(204800), kObject);
    EXPECT_EQ(allocations(), std::vector<uint32_t>{204800});
    EXPECT_EQ(load32(kOpenCount), 1u);
    EXPECT_EQ(call_guest(gva::EngResCacheGetSize, {}), 204800u);
    EXPECT_EQ(load32(kPart + 36), kPart + 16);  // current is listA, older listB
    EXPECT_EQ(load32(kPart + 32), kPart + 24);
    const GuestVa e = alloc(100, 0);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(load32(kSlots), e);
    EXPECT_EQ(in_use(), 100u);
    close();
    EXPECT_EQ(released_, std::vector<GuestVa>{e});
    EXPECT_EQ(load32(kSlots), 0u);
    EXPECT_EQ(load32(kOpenCount), 0u);
    EXPECT_EQ(load32(kPart + 12), 0u);

    fail_allocation(1);
    EXPECT_EQ(open(4096), 0u);
    EXPECT_EQ(load32(kOpenCount), 0u);
    EXPECT_EQ(take_error(), kOutOfMemory);
    EXPECT_EQ(open(16), 0u);  // too small for an arena: the block goes back
    EXPECT_EQ(take_error(), kNoRoom);
    EXPECT_EQ(load32(kOpenCount), 0u);
}

TEST_F(ResCacheTest, ARequestLargerThanTheArenaEvictsEverythingAndFails) {
    // Entries carry a 24-byte header, and 0xFFFFFFF0 + 24 is 8 modulo 2^32, a size that would
    // easily fit.
    for (const uint32_t size : {8192u, 0xFFFFFFF0u}) {  // the second wraps when the header is added
        ASSERT_EQ(open(4096), kObject);
        for (unsigned i = 0; i < 3; ++i) ASSERT_NE(alloc(100, i), 0u);
        next_frame();
        // A stale value in the slot shows that a failed allocation writes 0 there instead of
        // leaving it alone.
        store32(kSlots + 12, 0xDEAD);
        released_.clear();
        EXPECT_EQ(alloc(size, 3), 0u) << size;
        EXPECT_EQ(released_.size(), 3u);
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(load32(kSlots + 4 * i), 0u);
        EXPECT_EQ(in_use(), 0u);
        EXPECT_EQ(take_error(), kNoRoom);
        close();
    }
}

TEST_F(ResCacheTest, EvictionTakesOlderEntriesFirstAndCountsOnlyCurrentOnes) {
    ASSERT_EQ(open(1024), kObject);  // room for two 300-byte entries, not three
    const GuestVa a = alloc(300, 0);
    next_frame();
    const GuestVa b = alloc(300, 1);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const GuestVa c = alloc(300, 2);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(released_, std::vector<GuestVa>{a});
    EXPECT_EQ(load32(kSlots), 0u);
    EXPECT_EQ(evicted(), 0u);
    // Nothing older is left, so b, the earlier of the two current entries, goes. Its 300 bytes
    // still count for the frame: b, c and the new entry make 900, while 600 remain in use.
    ASSERT_NE(alloc(300, 3), 0u);
    EXPECT_EQ(released_, (std::vector<GuestVa>{a, b}));
    EXPECT_EQ(evicted(), 300u);
    EXPECT_EQ(frame_bytes(), 900u);
    EXPECT_EQ(in_use(), 600u);
}

TEST_F(ResCacheTest, TouchAndNextFrameOrderTheLists) {
    ASSERT_EQ(open(4096), kObject);
    // With nothing older the frame change only swaps the heads.
    next_frame();
    EXPECT_EQ(load32(kPart + 36), kPart + 24);
    EXPECT_EQ(load32(kPart + 32), kPart + 16);
    const GuestVa a = alloc(10, 0), b = alloc(20, 1);
    next_frame();
    EXPECT_EQ(frame_bytes(), 0u);
    EXPECT_EQ(older(), (std::vector<GuestVa>{b, a}));
    // Touching moves a from the older list to the current one, and its 10 bytes then count for
    // this frame.
    EXPECT_EQ(call_guest(gva::EngResCacheTouch, {a}), a);
    EXPECT_EQ(current(), std::vector<GuestVa>{a});
    EXPECT_EQ(frame_bytes(), 10u);
    const GuestVa c = alloc(40, 2);
    next_frame();  // the frame just ended ahead of the earlier ones
    EXPECT_EQ(older(), (std::vector<GuestVa>{c, a, b}));
    EXPECT_TRUE(current().empty());
    EXPECT_EQ(frame_bytes(), 0u);
    EXPECT_EQ(in_use(), 70u);
}

TEST_F(ResCacheTest, AStandAloneEntryGoesBackThroughTheMemoryTable) {
    ASSERT_EQ(open(4096), kObject);
    ASSERT_NE(alloc(50, 0), 0u);
    const GuestVa e = call_guest(load32(kGlobals + 0x130), {24 + 16});
    // Builds an entry by hand: link word 0 because it is on no list, size at +8, slot address at
    // +16, callback at +20, and 16 payload bytes after the 24-byte header.
    store32(e + 0, 0);
    store32(e + 8, 16);
    store32(e + 16, kSlots + 4);
    store32(e + 20, kRelease);
    store32(kSlots + 4, e);
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(call_guest(gva::EngResCacheFree, {e}), 1u);
    EXPECT_EQ(released_, std::vector<GuestVa>{e});
    EXPECT_EQ(load32(kSlots + 4), 0u);
    EXPECT_EQ(live_blocks(), blocks - 1);
    // Only the arena entry's 50 bytes were counted, so freeing the 16-byte stand-alone entry
    // subtracts nothing.
    EXPECT_EQ(in_use(), 50u);
}

TEST_F(ResCacheTest, SetSizeStoresWhileClosedAndRebuildsWhileOpen) {
    store32(kConfiguredSize, 1);
    EXPECT_EQ(call_guest(gva::EngResCacheSetSize, {8192}), 1u);
    EXPECT_EQ(load32(kConfiguredSize), 8192u);
    EXPECT_EQ(live_blocks(), baseline_);

    ASSERT_EQ(open(4096), kObject);
    const GuestVa a = alloc(100, 0);
    EXPECT_EQ(call_guest(gva::EngResCacheSetSize, {2048}), 1u);
    EXPECT_EQ(released_, std::vector<GuestVa>{a});
    EXPECT_EQ(call_guest(gva::EngResCacheGetSize, {}), 2048u);
    EXPECT_EQ(alloc(3000, 1), 0u);  // the new arena is the small one
    EXPECT_EQ(take_error(), kNoRoom);

    fail_allocation(1);
    // The old arena isn't kept as a fallback: after the failure the size reads 0 and allocations
    // are refused until a later SetSize succeeds.
    EXPECT_EQ(call_guest(gva::EngResCacheSetSize, {4096}), 0u);
    EXPECT_EQ(call_guest(gva::EngResCacheGetSize, {}), 0u);
    EXPECT_EQ(take_error(), kOutOfMemory);
    EXPECT_EQ(alloc(8, 1), 0u);
    EXPECT_EQ(take_error(), kNoRoom);
    EXPECT_EQ(call_guest(gva::EngResCacheSetSize, {4096}), 1u);
    EXPECT_NE(alloc(8, 1), 0u);
}
}  // namespace
