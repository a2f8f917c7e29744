/*
 * Checks the driver's render state block, a record of twelve words, through its life: defaults,
 * create and destroy, capture from the driver, and applying it back. The tests replace the
 * driver's get and set routines with fakes, one answering from a map of states and the other
 * listing the pairs it is given. The default block lives in the globals and can be filled before
 * the engine has started, while other blocks are copies of it and need the started state.
 */
#include <map>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/engine/driver/render_state_block.h"

using namespace engine_test;

GUEST_EXTERN(EngRenderStateBlockSetDefault, 0x1C93A0)
GUEST_EXTERN(EngRenderStateBlockGetDefault, 0x1C94D0)
GUEST_EXTERN(EngRenderStateBlockCreate, 0x1C951A)
GUEST_EXTERN(EngRenderStateBlockDestroy, 0x1C95E2)
GUEST_EXTERN(EngRenderStateBlockCapture, 0x1C962A)

namespace {
constexpr uint32_t kPartOffset = 0x200;
constexpr GuestVa kDefault = kGlobals + kPartOffset + 4;
constexpr GuestVa kBlock = kScratch + 0x100;

class RenderStateBlockTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        store32(0x3F3038, kPartOffset);
    }
    static std::vector<uint32_t> words(GuestVa b) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < 12; ++i) v.push_back(load32(b + 4 * i));
        return v;
    }
    // Render states as a fake driver keeps them; states listed in `unreadable` fail.
    std::map<uint32_t, uint32_t> states;
    std::vector<uint32_t> reads, unreadable;
};

TEST_F(RenderStateBlockTest, DefaultsBeforeAndAfterStart) {
    // Given the default block itself, the routine writes the built-in values, even before the
    // engine has started.
    EXPECT_EQ(call_guest(gva::EngRenderStateBlockSetDefault, {kDefault}), kDefault);
    EXPECT_EQ(words(kDefault), (std::vector<uint32_t>{7, 2, 5, 6, 0, 1, 1, 2, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0}));
    // Another block needs the default block as its source, so before start it is refused with an
    // error and 0.
    EXPECT_EQ(call_guest(gva::EngRenderStateBlockSetDefault, {kBlock}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000018}));
    EXPECT_EQ(call_guest(gva::EngRenderStateBlockGetDefault, {}), 0u);
    take_error();
    allocations().clear();
    EXPECT_EQ(call_guest(gva::EngRenderStateBlockCreate, {0}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000018}));
    // Create has to refuse before it allocates, or the failed call would leak a block.
    EXPECT_TRUE(allocations().empty());
    EXPECT_EQ(call_guest(gva::EngRenderStateBlockSetDefault, {0}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000016}));

    store32(kState, 3);
    // The value 0x55 differs from the built-in 5, which shows that copies come from the default
    // block and not from the constants.
    store32(kDefault + 8, 0x55);  // a change to the default block reaches every copy
    EXPECT_EQ(call_guest(gva::EngRenderStateBlockSetDefault, {kBlock}), kBlock);
    EXPECT_EQ(words(kBlock), words(kDefault));
    EXPECT_EQ(call_guest(gva::EngRenderStateBlockGetDefault, {}), kDefault);
    const GuestVa made = call_guest(gva::EngRenderStateBlockCreate, {0});
    ASSERT_NE(made, 0u);
    EXPECT_EQ(words(made), words(kDefault));
    const uint32_t live = live_blocks();
    call_guest_v(gva::EngRenderStateBlockDestroy, {made});
    EXPECT_EQ(live_blocks(), live - 1);
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngRenderStateBlockCreate, {1}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
}

TEST_F(RenderStateBlockTest, CaptureReadsAddressingOnceWhenEqual) {
    ScopedFake get(gva::EngGetRenderState, [&] {
        const uint32_t s = stack_arg32(0);
        reads.push_back(s);
        // A state missing from the map fails like one listed in `unreadable`; the output word is
        // then left untouched.
        const bool ok = std::find(unreadable.begin(), unreadable.end(), s) == unreadable.end() && states.count(s);
        if (ok) store32(stack_arg32(1), states[s]);
        answer_eax(ok);
        ret();
    });
    states = {{5, 0}, {6, 1}, {8, 1}, {19, 1}, {12, 1}, {7, 2}, {10, 5}, {11, 6}, {1, 0x5000},
              {3, 1}, {4, 3}, {9, 2}, {13, 0xFF}, {16, 0}, {15, 0xEE}, {18, 4}};
    // Marks the last word so that a failed read of state 18 can be seen to leave the old value in
    // place.
    store32(kBlock + 44, 0xDEAD);
    unreadable = {18};
    EXPECT_EQ(call_guest(gva::EngRenderStateBlockCapture, {kBlock}), kBlock);
    // States 6, 8, 12 and 19 read 1 and make up the four bits of 0x2E; state 5 reads 0 and adds
    // none.
    EXPECT_EQ(words(kBlock), (std::vector<uint32_t>{0x2E, 2, 5, 6, 0x5000, 1, 3, 2, 0xFF, 0, 0xEE, 0xDEAD}));
    // State 2 is not in the map, so the joint addressing read fails and the two directions are
    // read one by one.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 3u), 1);
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 4u), 1);

    states[2] = 3;  // equal addressing reads as one state
    reads.clear();
    call_guest(gva::EngRenderStateBlockCapture, {kBlock});
    EXPECT_EQ(load32(kBlock + 20), 3u);
    EXPECT_EQ(load32(kBlock + 24), 3u);
    // Once state 2 answers 3, both addressing words take that value and state 3 is not asked for.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 3u), 0);
    EXPECT_EQ(call_guest(gva::EngRenderStateBlockCapture, {0}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000016}));
}

TEST_F(RenderStateBlockTest, ApplyingSetsTheCarriedStates) {
    guest::HostRoutine rt;
    std::vector<std::pair<uint32_t, uint32_t>> sets;
    ScopedFake set(gva::EngSetRenderState, [&] {
        sets.emplace_back(stack_arg32(0), stack_arg32(1));
        answer_eax(1);
        ret();
    });
    const uint32_t block[12] = {0x0A, 2, 5, 6, 0, 1, 3, 2, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 12; ++i) store32(kBlock + 4 * i, block[i]);
    guest::eng_steps::apply_render_state_block(rt, kBlock, 0x1C9700);
    using P = std::pair<uint32_t, uint32_t>;
    // Flags 0x0A turn states 12 and 6 on and leave 8 off; the last four words of the block cause
    // no set call here.
    EXPECT_EQ(sets, (std::vector<P>{{1, 0}, {7, 2}, {12, 1}, {10, 5}, {11, 6}, {6, 1}, {8, 0}}))
        << "no texture: filter and addressing left";
    sets.clear();
    store32(kBlock + 16, 0x5000);
    guest::eng_steps::apply_render_state_block(rt, kBlock, 0x1C9700);
    // With a texture, the filter (state 9) and the two addressing states follow it directly,
    // before the remaining states.
    EXPECT_EQ(std::vector<P>(sets.begin(), sets.begin() + 4), (std::vector<P>{{1, 0x5000}, {9, 2}, {3, 1}, {4, 3}}));
    sets.clear();
    store32(kBlock + 24, 1);
    guest::eng_steps::apply_render_state_block(rt, kBlock, 0x1C9700);
    // Both addressing words are now 1, so the single state 2 takes the place of the separate
    // states 3 and 4.
    EXPECT_EQ(sets[2], (P{2, 1}));
}
}  // namespace
