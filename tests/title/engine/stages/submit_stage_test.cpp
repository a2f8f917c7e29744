// The submit stage: the batch's texture states, then one triangle list to the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/stages/stage_fixture.h"

// Runs the stage body on a hand-built batch and compares, as text and in order, the calls it makes
// to the device routines. The fixture lays four arrays in test-owned memory, fakes replace the
// state and draw routines and append to one log, and each test changes a record, slot or render
// state before running the stage. The inherited fakes of the hand-over record which exit was
// taken, so a test can also tell whether the batch was passed on.
GUEST_EXTERN(EngSubmitNodeBody, 0x1BEE70)
GUEST_EXTERN(EngGetPipelineNodeDefD, 0x1BF1C0)
GUEST_EXTERN(EngDraw2DPrimitive, 0x1AFB0A)

using namespace stage_test;

namespace {
constexpr GuestVa kScreens = kData, kIndices = kData + 0x1000, kBatch = kData + 0x2000, kState = kData + 0x3000;

struct RenderState {
    uint32_t flags, texture, mode_u, mode_v, filter;
};
// Clears the whole 48-byte record first, so words the struct does not name read as zero and
// nothing is left from an earlier case.
void put(GuestVa at, const RenderState& r) {
    fill(at, 48, 0);
    store32(at + 0, r.flags);
    store32(at + 16, r.texture);
    store32(at + 20, r.mode_u);
    store32(at + 24, r.mode_v);
    store32(at + 28, r.filter);
}
}  // namespace

class SubmitStageTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        // Slot n names record n here, so a test can take an array away either by setting its slot
        // to -1 or by editing the record.
        for (uint32_t s = 0; s < 4; ++s) slot(s, static_cast<int32_t>(s));
        array(0, kScreens, 28, 5, 8);
        array(1, kIndices, 2, 9, 12);
        array(2, kBatch, 208, 1, 1);
        array(3, kState, 48, 1, 1);
        store32(kBatch + 176, 5);
    }
    std::vector<std::string> submit() {
        calls.clear();
        // The fake next stage leaves the state at 1 after each run, so it goes back to 3 (pending)
        // before every call. Only `calls` is cleared; `run` and `exits` keep growing until the
        // test clears them.
        store32(kPipeline + 16, 3);
        EXPECT_EQ(call_guest(gva::EngSubmitNodeBody, {kStage, kRunData}), 1u);
        return calls;
    }
    // Declared before the fakes that append to it, so it is destroyed after them.
    std::vector<std::string> calls;
    ScopedFake states{0x1AFA66, [this] {
                          calls.push_back(std::to_string(stack_arg32(0)) + "=" + std::to_string(stack_arg32(1)));
                          answer_eax(0);  // the stage does not look
                          ret();
                      }};
    ScopedFake draw{0x1AFB0A, [this] {
                        // Pointers are logged as 1 when they match the expected array, which keeps
                        // addresses out of the expected strings.
                        calls.push_back("draw " + std::to_string(stack_arg32(0)) + " " +
                                        std::to_string(stack_arg32(1) == kScreens) + " " + std::to_string(stack_arg32(2)));
                        ret();
                    }};
    ScopedFake draw_indexed{0x1AFB24, [this] {
                                calls.push_back("indexed " + std::to_string(stack_arg32(0)) + " " +
                                                std::to_string(stack_arg32(1) == kScreens) + " " +
                                                std::to_string(stack_arg32(2)) + " " +
                                                std::to_string(stack_arg32(3) == kIndices) + " " +
                                                std::to_string(stack_arg32(4)));
                                ret();
                            }};
};

// Equal modes go out as one state 2, different ones as states 3 and 4: 3, 3 gives "2=3", while 1,
// 3 gives "3=1" and "4=3". Without a texture only states 1 and 12 are set. State 12 follows bit 3
// of the flags alone: 8 gives 1, and 0xFFFFFFF7, every other bit set, gives 0.
TEST_F(SubmitStageTest, RenderStatesFollowTheRecord) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* what;
        RenderState r;
        Lines states;
    } cases[] = {
        {"modes differ", {8, 0x7000, 1, 3, 2}, {"1=28672", "9=2", "3=1", "4=3", "12=1"}},
        {"modes equal", {0, 0x7000, 3, 3, 2}, {"1=28672", "9=2", "2=3", "12=0"}},
        {"no texture", {0xFFFFFFF7, 0, 1, 3, 2}, {"1=0", "12=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(kState, c.r);
        Lines want = c.states;
        want.push_back("indexed 3 1 5 1 9");
        EXPECT_EQ(submit(), want);
        EXPECT_EQ(exits, std::vector<uint32_t>{0});
        exits.clear();
    }
}

// Capacity, not the used count, selects the indexed draw: with capacity 12 and nothing used the
// stage still makes an indexed call, with a count of 0.
TEST_F(SubmitStageTest, TheIndexArrayDecidesHowToDraw) {
    put(kState, {0, 0, 0, 0, 0});
    const struct {
        const char* what;
        int32_t slot1;
        uint32_t capacity, used;
        std::string draw;
    } cases[] = {
        {"capacity 0", 1, 0, 9, "draw 3 1 5"},
        {"no array", -1, 12, 9, "draw 3 1 5"},
        {"none used", 1, 12, 0, "indexed 3 1 5 1 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        slot(1, c.slot1);
        store32(rec(1) + 12, c.capacity);
        store32(rec(1) + 16, c.used);
        EXPECT_EQ(submit().back(), c.draw);
    }
}

TEST_F(SubmitStageTest, WithoutARecordTheModuleDefaultServes) {
    put(kDefaultRenderState, {8, 0x9000, 4, 4, 1});
    // The batch's own block is all zero, so reading it by mistake would log "1=0" and "12=0"
    // instead of the default's values.
    put(kState, {0, 0, 0, 0, 0});
    const std::vector<std::string> from_default{"1=36864", "9=1", "2=4", "12=1", "indexed 3 1 5 1 9"};
    store32(rec(3) + 4, 0);
    EXPECT_EQ(submit(), from_default) << "slot 3's array has no data";
    slot(3, -1);
    EXPECT_EQ(submit(), from_default) << "no slot 3";
}

TEST_F(SubmitStageTest, NothingToDrawReturnsOneAndForwardsNothing) {
    put(kState, {0, 0, 0, 0, 0});
    const struct {
        const char* what;
        int32_t state, slot0, slot2;
    } cases[] = {{"no pending set", 2, 0, 2}, {"no vertices", 3, -1, 2}, {"no batch", 3, 0, -1}};
    // Each case sets both slots and the state, so nothing carries over from the one before. The
    // stage is called directly because submit() would make the set pending again and spoil the
    // first case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        slot(0, c.slot0);
        slot(2, c.slot2);
        store32(kPipeline + 16, static_cast<uint32_t>(c.state));
        calls.clear();
        EXPECT_EQ(call_guest(gva::EngSubmitNodeBody, {kStage, kRunData}), 1u);
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(run.empty());
    }
    EXPECT_EQ(call_guest(gva::EngGetPipelineNodeDefD, {}), 0x334D28u);
}
