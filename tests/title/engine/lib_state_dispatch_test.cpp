// The engine files' copies of the library's state dispatch: which states are pushed at once,
// which only mark dirty bits in the library's tables, which go to the library's own routine,
// and the read-back; every copy's entry reaches the one routine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "tests/title/engine/gfx_recorder_fixture.h"

GUEST_EXTERN(EngGfxSetRenderState, 0x070A5D)
GUEST_EXTERN(EngGfxSetTextureStageState, 0x070413)
GUEST_EXTERN(GfxGetRenderState, 0x17413A)

using Lines = std::vector<std::string>;

namespace {
// Four stages of 128 bytes fill the space from the stage table to the state table exactly:
// 0x1FE530 + 0x200 = 0x1FE730. A stage index that is too large would land in the render states.
constexpr GuestVa kDirty = 0x1FE528, kStageTable = 0x1FE530, kStateTable = 0x1FE730;
// Both mask tables are indexed with the raw number, so their bases lie ahead of the first word
// used. State 83 is at 0x230E34 + 332 = 0x230F80, straight after stage type 21 at 0x230F28 + 84 =
// 0x230F7C.
constexpr GuestVa kMethods = 0x231020, kDeferredMasks = 0x230E34, kStageMasks = 0x230F28;
// A dirty bit set before every call: the routines OR into the word, never replace it.
constexpr uint32_t kEarlierDirty = 0x80000000;
constexpr uint32_t kUntouched = 0xDDDDDDDD;
constexpr GuestVa kOut = engine_test::kScratch;

// The made-up method carries its state number: state 82 gives 0x300 + 328 = 0x448, hence 0x40448
// in the expected lines.
uint32_t method_of(uint32_t state) { return 0x00040000 | (0x300 + 4 * state); }
uint32_t deferred_mask(uint32_t state) { return 0x10000 | state; }
// One bit for each type: type 13 gives 0x100 and type 21 gives 0x10000.
uint32_t stage_mask(uint32_t type) { return 0x100u << (type - 13); }
GuestVa stage_word(uint32_t stage, uint32_t type) { return kStageTable + 128 * stage + 4 * type; }
}  // namespace

class LibStateDispatchTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The table contents are derived from their own index, so a lookup that is off by one
        // yields a different word. States 0 to 82 have a method, states 83 to 117 a dirty mask,
        // and stage types 13 to 21 a mask of their own.
        for (uint32_t s = 0; s < 83; ++s) store32(kMethods + 4 * s, method_of(s));
        for (uint32_t s = 83; s < 118; ++s) store32(kDeferredMasks + 4 * s, deferred_mask(s));
        for (uint32_t k = 13; k <= 21; ++k) store32(kStageMasks + 4 * k, stage_mask(k));
    }
    static void reset_library_words() {
        store32(kDirty, kEarlierDirty);
        for (uint32_t s = 0; s < 160; ++s) store32(kStateTable + 4 * s, kUntouched);
        for (uint32_t w = 0; w < 4 * 32; ++w) store32(kStageTable + 4 * w, kUntouched);
    }
};

TEST_F(LibStateDispatchTest, RenderStatesBySimpleDeferredAndComplexClass) {
    // The cases sit on the edges of the classes. States up to 82 are pushed, 83 to 117 just add
    // their mask to the dirty word, 118 to 146 go to a setter of their own, and from 147 on
    // nothing happens. For the setter states the dispatch itself writes no table word.
    struct Case {
        int32_t state;
        uint32_t value;
        Lines calls;
        uint32_t dirty_added;
        bool table_written;
    } cases[] = {
        {0, 0x11, {"GfxPushSimpleState(0x40300, 0x11)"}, 0, true},
        {82, 0x22, {"GfxPushSimpleState(0x40448, 0x22)"}, 0, true},
        {83, 0x33, {}, deferred_mask(83), true},
        {117, 0x44, {}, deferred_mask(117), true},
        {118, 0x55, {"GfxSetRenderState118(0x55)"}, 0, false},
        {129, 0x901, {"GfxSetRenderState129(0x901)"}, 0, false},
        {146, 0x66, {"GfxSetRenderState146(0x66)"}, 0, false},
        {147, 0x77, {}, 0, false},
        {0x7FFFFFFF, 0x88, {}, 0, false},
    };
    GfxRecorder gfx;
    uint32_t table_word_at_push = 0;
    int32_t pushed_state = 0;
    // This answer runs in the middle of the push, the one moment that shows whether the table word
    // was written before or after it.
    gfx.answer("GfxPushSimpleState", [&](const GfxCall&) {
        table_word_at_push = load32(kStateTable + 4u * static_cast<uint32_t>(pushed_state));
        return 0u;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        reset_library_words();
        gfx.clear();
        pushed_state = c.state;
        call_guest_v(gva::EngGfxSetRenderState, {static_cast<uint32_t>(c.state), c.value});
        EXPECT_EQ(gfx.lines(), c.calls);
        EXPECT_EQ(load32(kDirty), kEarlierDirty | c.dirty_added);
        // Larger states have no table word to compare, and 4 * 0x7FFFFFFF would overflow the index
        // arithmetic.
        if (c.state < 147) {
            EXPECT_EQ(load32(kStateTable + 4 * c.state), c.table_written ? c.value : kUntouched);
        }
        if (c.state < 83) {
            EXPECT_EQ(table_word_at_push, kUntouched) << "the table word follows the push";
        }
    }

    // The method words are the title's table, read at every call.
    store32(kMethods + 4 * 82, 0x0004ABCD);
    gfx.clear();
    call_guest_v(gva::EngGfxSetRenderState, {82, 5});
    EXPECT_EQ(gfx.lines(), Lines{"GfxPushSimpleState(0x4ABCD, 0x5)"});
}

TEST_F(LibStateDispatchTest, TextureStageStatesByType) {
    // Types 0 to 11 add the stage's own bit, so stage 2 gives 1 << 2 = 4. Type 12 depends on the
    // value: 24 adds 0x800, while 25 and 0xFFFFFFFF add 0x480F. Types 13 to 21 take their mask
    // from the table whatever the stage. Types 22 to 27 share one routine that is also handed the
    // type, 28 to 30 have one each, and 31 does nothing.
    struct Case {
        uint32_t stage, type, value;
        Lines calls;
        uint32_t dirty_added;
        bool table_written;
    } cases[] = {
        {0, 0, 0x10, {}, 0x1, true},
        {0, 11, 0x11, {}, 0x1, true},
        {2, 5, 0x12, {}, 0x4, true},
        {3, 4, 0x13, {}, 0x8, true},
        {1, 12, 24, {}, 0x800, true},
        {1, 12, 25, {}, 0x480F, true},
        {1, 12, 0xFFFFFFFF, {}, 0x480F, true},
        {0, 13, 0x14, {}, stage_mask(13), true},
        {3, 21, 0x15, {}, stage_mask(21), true},
        {1, 22, 0x16, {"GfxSetTextureStageState22To27(0x1, 0x16, 0x16)"}, 0, false},
        {2, 27, 0x17, {"GfxSetTextureStageState22To27(0x2, 0x1B, 0x17)"}, 0, false},
        {3, 28, 0x18, {"GfxSetTextureStageState28(0x3, 0x18)"}, 0, false},
        {0, 29, 0x19, {"GfxSetTextureStageState29(0x0, 0x19)"}, 0, false},
        {1, 30, 0x1A, {"GfxSetTextureStageState30(0x1, 0x1A)"}, 0, false},
        {2, 31, 0x1B, {}, 0, false},
    };
    GfxRecorder gfx;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " type " << c.type << " value " << c.value);
        reset_library_words();
        gfx.clear();
        call_guest_v(gva::EngGfxSetTextureStageState, {c.stage, c.type, c.value});
        EXPECT_EQ(gfx.lines(), c.calls);
        EXPECT_EQ(load32(kDirty), kEarlierDirty | c.dirty_added);
        EXPECT_EQ(load32(stage_word(c.stage, c.type)), c.table_written ? c.value : kUntouched);
    }
    // Checks the address helper against plain numbers: stage 2 starts 2 * 128 = 256 bytes in, and
    // type 5 is another 20.
    EXPECT_EQ(stage_word(2, 5), 0x1FE530u + 256 + 20);
}

TEST_F(LibStateDispatchTest, ReadBackGivesTheTableWordAndTheOutAddress) {
    GfxRecorder gfx;
    reset_library_words();
    // State 120 belongs to the class with setters, and its word is planted directly, so the
    // read-back must come from the table without regard to class.
    store32(kStateTable + 4 * 120, 0x00FF8040);
    EXPECT_EQ(call_guest(gva::GfxGetRenderState, {120, kOut}), kOut);
    EXPECT_EQ(load32(kOut), 0x00FF8040u);

    // A deferred state reads back at once, with nothing sent and only its dirty bits added.
    call_guest_v(gva::EngGfxSetRenderState, {90, 0xBEEF});
    EXPECT_EQ(call_guest(gva::GfxGetRenderState, {90, kOut}), kOut);
    EXPECT_EQ(load32(kOut), 0xBEEFu);
    EXPECT_EQ(load32(kDirty), kEarlierDirty | deferred_mask(90));
    EXPECT_TRUE(gfx.log().empty());
}

// Every copy the title carries is one entry of the dispatch table, reaching the one routine
// with the caller's stack left balanced (the copies leave their arguments to the caller).
TEST_F(LibStateDispatchTest, EveryCopyReachesItsRoutine) {
    const GuestVa render_copies[] = {0x070A5D, 0x13633F, 0x17414E, 0x176601, 0x17A087, 0x18CC5E,
                                     0x192167, 0x1990E6, 0x1AB373, 0x1C1F52, 0x1C3365, 0x1CD593};
    const GuestVa stage_copies[] = {0x070413, 0x087AFB, 0x136602, 0x154662, 0x174411, 0x1768C4, 0x17DF4E,
                                    0x18D32F, 0x198F3E, 0x1A931F, 0x1AB636, 0x1C2215, 0x1C3628, 0x1CD856};
    const GuestVa read_copies[] = {0x17413A, 0x1765ED, 0x17A073, 0x18CC4A, 0x19989E};

    std::vector<uint32_t> pushed, staged;
    // Each fake fixes how many bytes its return removes: none for the push, whose value arrives in
    // a register, 12 for the three stage arguments and 4 for the single setter argument. A copy
    // that expected another count would leave the stack unbalanced.
    ScopedFake push(0x1EF310, [&] { pushed.push_back(cpu.edx); ret(); });
    ScopedFake stage_routine(0x1EFEE0, [&] { staged.push_back(stack_arg32(2)); ret(12); });
    ScopedFake state_146(0x1F0860, [] { ret(4); });
    // Runs on through all three loops, so the stored values differ from copy to copy and one that
    // did nothing could not pass on its predecessor's value. The twelve render copies use 0 to 11,
    // and the stage copies therefore begin at 12.
    uint32_t n = 0;
    for (GuestVa va : render_copies) {
        SCOPED_TRACE(testing::Message() << std::hex << va);
        call_guest_v(va, {7, 0x100 + n});
        EXPECT_EQ(load32(kStateTable + 4 * 7), 0x100 + n);
        call_guest_v(va, {146, n});  // the setter removes its argument, the copy none
        ++n;
    }
    for (GuestVa va : stage_copies) {
        SCOPED_TRACE(testing::Message() << std::hex << va);
        // Type 23 goes through the shared routine and type 3 straight to the table, so both ways
        // out of each copy are taken.
        call_guest_v(va, {1, 23, 0x200 + n});
        call_guest_v(va, {2, 3, 0x300 + n});
        EXPECT_EQ(load32(stage_word(2, 3)), 0x300 + n);
        ++n;
    }
    for (GuestVa va : read_copies) {
        SCOPED_TRACE(testing::Message() << std::hex << va);
        EXPECT_EQ(call_guest(va, {7, kOut + 4 * n}), kOut + 4 * n);
        // State 7 still holds what the last render copy wrote, 0x100 + 11, and each read copy gets
        // a fresh output word.
        EXPECT_EQ(load32(kOut + 4 * n), 0x100u + 11);
        ++n;
    }
    EXPECT_EQ(pushed.size(), std::size(render_copies));
    EXPECT_EQ(state_146.calls(), std::size(render_copies));
    ASSERT_EQ(staged.size(), std::size(stage_copies));
    EXPECT_EQ(staged.front(), 0x200u + 12);
}
