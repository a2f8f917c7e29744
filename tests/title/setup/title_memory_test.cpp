// The title heap in the shape of the engine's memory table, and the state word pairs.
#include <memory>
#include <utility>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/setup/setup_names.h"

// Checks the wrappers around the title heap, and apart from them two routines that work on four
// state words. The heap is replaced by fakes that record their arguments and hand back the address
// in answer, so a test makes an allocation fail by setting that to 0. The fake memset really
// writes to guest memory, which lets the calloc tests read the cleared block back.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleRealloc, 0x073DD0)
GUEST_EXTERN(TitleFree, 0x073E11)

namespace {
constexpr GuestVa kBlock = setup_test::kRecords + 0x1000;

class TitleMemory : public SetupTest {
protected:
    // The words each call of the title heap was given, and the block the next one answers.
    std::vector<std::vector<uint32_t>> allocs, reallocs, frees, memsets;
    uint32_t answer = kBlock;

    // Reads the arguments off the guest stack, so it has to be called inside a fake before its
    // ret().
    static std::vector<uint32_t> words(uint32_t n) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(stack_arg32(i));
        return out;
    }
    // Held by pointer so that the fakes can be put in place after the base SetUp and removed at a
    // chosen moment.
    std::unique_ptr<ScopedFake> alloc_, realloc_, free_, memset_;

    void SetUp() override {
        SetupTest::SetUp();
        alloc_ = std::make_unique<ScopedFake>(gva::TitleAlloc, [this] {
            allocs.push_back(words(6));
            answer_eax(answer);
            ret();
        });
        realloc_ = std::make_unique<ScopedFake>(gva::TitleRealloc, [this] {
            reallocs.push_back(words(7));
            answer_eax(answer);
            ret();
        });
        free_ = std::make_unique<ScopedFake>(gva::TitleFree, [this] {
            frees.push_back(words(1));
            ret();
        });
        memset_ = std::make_unique<ScopedFake>(gva::CrtMemset, [this] {
            memsets.push_back(words(3));
            for (uint32_t i = 0; i < stack_arg32(2); ++i) store8(stack_arg32(0) + i, static_cast<uint8_t>(stack_arg32(1)));
            answer_eax(stack_arg32(0));
            ret();
        });
    }
    void TearDown() override {
        // Removed in the reverse of the order of installation and before the base TearDown. Left
        // to the destructors, the fakes would outlive it.
        memset_.reset();
        free_.reset();
        realloc_.reset();
        alloc_.reset();
        SetupTest::TearDown();
    }
};

using Words = std::vector<uint32_t>;

TEST_F(TitleMemory, EachPassesItsTagsAndSourcePosition) {
    EXPECT_EQ(call_guest(gva::TitleMemAlloc, {100}), kBlock);
    EXPECT_EQ(allocs, (std::vector<Words>{{0, 100, 4, 0x2B777C, 0x2B7754, 172}}));
    call_guest_v(gva::TitleMemFree, {kBlock});
    EXPECT_EQ(frees, (std::vector<Words>{{kBlock}}));
    answer = kBlock + 0x100;
    EXPECT_EQ(call_guest(gva::TitleMemRealloc, {kBlock, 200}), kBlock + 0x100);
    // Block 0: the title heap's realloc allocates.
    EXPECT_EQ(call_guest(gva::TitleMemRealloc, {0, 48}), kBlock + 0x100);
    // The old block comes first and the size third. A block of 0 is passed on as it is, without a
    // switch to the allocating call.
    EXPECT_EQ(reallocs, (std::vector<Words>{{kBlock, 0, 200, 4, 0x2B77B8, 0x2B7790, 206},
                                            {0, 0, 48, 4, 0x2B77B8, 0x2B7790, 206}}));
    // From here the heap refuses, and its 0 must reach the caller unchanged.
    answer = 0;
    EXPECT_EQ(call_guest(gva::TitleMemAlloc, {8}), 0u);
    EXPECT_EQ(call_guest(gva::TitleMemRealloc, {kBlock, 8}), 0u);
}

TEST_F(TitleMemory, CallocClearsTheBlockItGot) {
    for (uint32_t i = 0; i < 64; ++i) store8(kBlock + i, 0xCC);
    EXPECT_EQ(call_guest(gva::TitleMemCalloc, {5, 8}), kBlock);
    // 5 * 8 = 40 bytes are requested and cleared; the 0xCC at byte 40 shows that clearing stops
    // there.
    EXPECT_EQ(allocs, (std::vector<Words>{{0, 40, 4, 0x2B77F4, 0x2B77CC, 236}}));
    EXPECT_EQ(memsets, (std::vector<Words>{{kBlock, 0, 40}}));
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(load8(kBlock + i), 0u) << i;
    EXPECT_EQ(load8(kBlock + 40), 0xCCu);
}

TEST_F(TitleMemory, CallocOfNothingAsksForZeroBytes) {
    for (const auto& [count, size] : {std::pair<uint32_t, uint32_t>{0, 16}, {16, 0}}) {
        allocs.clear();
        memsets.clear();
        EXPECT_EQ(call_guest(gva::TitleMemCalloc, {count, size}), kBlock);
        // A product of 0 is no shortcut: the heap is still asked once, and the memset has length
        // 0.
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0][1], 0u);
        EXPECT_EQ(memsets, (std::vector<Words>{{kBlock, 0, 0}}));
    }
}

TEST_F(TitleMemory, CallocClearsNothingWhenRefused) {
    answer = 0;
    EXPECT_EQ(call_guest(gva::TitleMemCalloc, {4, 4}), 0u);
    EXPECT_EQ(allocs.size(), 1u);
    // A memset here would write at address 0.
    EXPECT_TRUE(memsets.empty());
}

TEST_F(TitleMemory, CallocRefusesACountTimesSizeBeyond32Bits) {
    for (const auto& [count, size] :
         {std::pair<uint32_t, uint32_t>{0x10000, 0x10000}, {0x10000, 0x10001}, {0xFFFFFFFF, 2}, {3, 0x55555556}}) {
        // A product cut to 32 bits would ask for far too little: 0x10000 * 0x10000 becomes 0 and 3
        // * 0x55555556 becomes 2. These must be refused before the heap is called.
        EXPECT_EQ(call_guest(gva::TitleMemCalloc, {count, size}), 0u) << count << " " << size;
    }
    EXPECT_TRUE(allocs.empty());
    EXPECT_TRUE(memsets.empty());
    // The largest product that fits is still asked for.
    answer = 0;
    // The heap refuses this one, or the fake memset would go on to write 0xFFFFFFFF bytes.
    EXPECT_EQ(call_guest(gva::TitleMemCalloc, {0xFFFFFFFF, 1}), 0u);
    EXPECT_EQ(allocs, (std::vector<Words>{{0, 0xFFFFFFFF, 4, 0x2B77F4, 0x2B77CC, 236}}));
}

class StateWords : public SetupTest {
protected:
    // The current pair first, then the pending pair.
    static std::vector<uint32_t> words() {
        return {load32(0x3B3E8C), load32(0x3B3E90), load32(0x3B3E94), load32(0x3B3E98)};
    }
};

TEST_F(StateWords, ResetGivesTwoAndApplyThenLeavesThem) {
    for (uint32_t i = 0; i < 4; ++i) store32(0x3B3E8C + 4 * i, 0x10 + i);
    call_guest_v(gva::InitSelectorWords, {});
    EXPECT_EQ(words(), (std::vector<uint32_t>{2, 2, 2, 2}));
    call_guest_v(gva::CopySetupWordPair, {});
    EXPECT_EQ(words(), (std::vector<uint32_t>{2, 2, 2, 2}));
}

TEST_F(StateWords, ApplyMakesThePendingPairCurrent) {
    store32(0x3B3E94, 7);
    store32(0x3B3E98, 9);
    call_guest_v(gva::CopySetupWordPair, {});
    // The pair keeps its order, and the pending words are copied, not cleared.
    EXPECT_EQ(words(), (std::vector<uint32_t>{7, 9, 7, 9}));
}
}  // namespace
