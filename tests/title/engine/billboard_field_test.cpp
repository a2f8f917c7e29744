/*
 * Runs the billboard field's guest routines against a record laid out by hand in guest memory and
 * checks return values, memory and a call log. SetUp fills the record, a test changes the phase or
 * period and calls a routine, and frames_shown() reads back which textures the materials hold.
 * Both fakes append to one log, so it also shows the order of their calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/title/engine/world_fixture.h"
#include "title/console/gfx/gfx_state.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/upper/billboard/billboard_names.h"

using namespace eng_billboard;

namespace {
// The blocks must not overlap and must stay inside the 0x800 bytes SetUp clears; the 64 material
// words fill 0x400 to 0x4FF.
constexpr GuestVa kField = engine_test::kScratch + 0x9000, kSeq = kField + 0x100, kSeqArray = kField + 0x300,
                  kSetArray = kField + 0x310, kSet = kField + 0x320, kMaterialArray = kField + 0x400,
                  kModelRec = kField + 0x600;
constexpr GuestVa kRenderCallback = stream_test::kTestRoutines + 0x800;
}  // namespace

// A field record built by hand: one frame sequence of four frames (frame i, slot j names slice
// 4 i + j), one slice set of 16 plain textures, 64 real materials, and a model whose render
// callback logs; the library's render-state setter is faked and logs.
class BillboardFieldTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        storef32(kZero, 0.0f);
        storef32(kUnit, 1.0f);
        storef32(kStepDivisor, 16.0f);
        // The clear has to precede the stores into the record, which it would wipe; it also leaves
        // the phase at 0 until a test sets it.
        test_guest_clear(kField, 0x800);
        store32(kSeq + kFrameCount, 4);
        // Frame 2, slot 3 is the word at kFrames + 44 and holds slice 11.
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t j = 0; j < 4; ++j) store32(kSeq + kFrames + 16 * i + 4 * j, 4 * i + j);
        store32(kSeqArray, kSeq);
        store32(kField + kSequences, kSeqArray);
        for (uint32_t k = 0; k < 16; ++k) store32(kSet + 4 * k, texture(k));
        store32(kSetArray, kSet);
        store32(kField + kSliceSets, kSetArray);
        for (uint32_t i = 0; i < 64; ++i) store32(kMaterialArray + 4 * i, call_guest(gva::EngMaterialCreate, {}));
        store32(kField + kMaterials, kMaterialArray);
        store32(kModelRec + 72, kRenderCallback);
        store32(kField + kModel, kModelRec);
        storef32(kField + kPeriod, 1.0f);
        // 0x77 is 119, the value the render test expects to be set again after the model callback.
        store32(guest::gfx::kGfxRenderStateArray + 4 * kDrawState, 0x77);
    }
    void TearDown() override {
        for (uint32_t i = 0; i < 64; ++i) call_guest(gva::EngMaterialDestroy, {load32(kMaterialArray + 4 * i)});
        WorldTest::TearDown();
    }
    // The slice each group's slot 0 shows, over the 16 groups.
    std::vector<uint32_t> frames_shown() {
        std::vector<uint32_t> out;
        for (uint32_t g = 0; g < 16; ++g) {
            // A material's first word is its texture, and textures lie 0x100 bytes apart, four per
            // frame: offset 0x800 is slice 8, so frame 2 is returned. Slots 1 to 3 must hold the
            // next three slices.
            const GuestVa t = load32(load32(kMaterialArray + 16 * g));
            out.push_back((t - world_test::kTextures) / 0x100 / 4);
            for (uint32_t j = 1; j < 4; ++j)
                EXPECT_EQ(load32(load32(kMaterialArray + 16 * g + 4 * j)), t + 0x100 * j) << g << " " << j;
        }
        return out;
    }
    float phase() { return loadf32(kField + kPhase); }

    // Declared ahead of the fakes because members are destroyed in reverse order: the log outlives
    // the lambdas that write to it.
    std::vector<std::string> log;
    ScopedFake set_state_{gva::EngGfxSetRenderState, [this] {
                              log.push_back("state " + std::to_string(stack_arg32(0)) + "=" +
                                            std::to_string(stack_arg32(1)));
                              ret();
                          }};
    ScopedFake callback_{kRenderCallback, [this] {
                             log.push_back(stack_arg32(0) == kModelRec ? "model" : "other");
                             answer_eax(stack_arg32(0));
                             ret();
                         }};
};

TEST_F(BillboardFieldTest, RenderPicksEachGroupsFrameAndDrawsUnderState61) {
    // f = 0.5: start trunc(0.5 x 4) = 2; step 4 / 16: group g adds trunc(g / 4), wrapping once.
    storef32(kField + kPhase, 0.5f);
    EXPECT_EQ(call_guest(gva::EngBillboardFieldRender, {kField}), kField);
    // Group 8 computes 2 + 2 = 4, which wraps to frame 0; group 15 computes 2 + 3 = 5, which wraps
    // to 1.
    EXPECT_EQ(frames_shown(), (std::vector<uint32_t>{2, 2, 2, 2, 3, 3, 3, 3, 0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(log, (std::vector<std::string>{"state 61=128", "model", "state 61=119"}));

    // f outside [K1, K2): every group from frame 0 plus its own offset.
    for (float p : {1.0f, -0.25f, std::numeric_limits<float>::quiet_NaN()}) {
        // NaN fails every ordered comparison, so it counts as out of range; 1.0 shows that the
        // upper bound is excluded.
        storef32(kField + kPhase, p);
        call_guest(gva::EngBillboardFieldRender, {kField});
        EXPECT_EQ(frames_shown(), (std::vector<uint32_t>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3})) << p;
    }
    // Still five after four renders, so a material must drop its old texture's reference when it
    // is given another.
    EXPECT_EQ(refs(world_test::kTextures), 1u + 4u) << "four slot-0 materials hold it, one reference each";
}

TEST_F(BillboardFieldTest, PhaseAdvancesAndWraps) {
    const float inf = std::numeric_limits<float>::infinity();
    // A phase equal to the period is kept, so a remainder of 0 comes out as the full period: 3e9
    // is exactly 0.75 x 4e9, hence 0.75 is expected.
    const struct {
        float period, start, step, expected;
    } cases[] = {
        {1.0f, 0.5f, 0.5f, 1.0f},      // equal to the period: stays
        {1.0f, 0.5f, 0.75f, 0.25f},    // above: reduced
        {1.0f, 0.5f, 2.75f, 0.25f},    // several periods
        {0.0f, 0.5f, 2.0f, 2.5f},      // no period: the step only
        {-1.0f, 0.5f, 2.0f, 2.5f},
        {1.0f, 1e30f, 0.0f, 1.0f},     // the subtraction changes nothing: the exact remainder
        {0.75f, 3e9f, 0.0f, static_cast<float>(std::fmod(3e9, 0.75) == 0 ? 0.75 : std::fmod(3e9, 0.75))},
    };
    for (const auto& c : cases) {
        storef32(kField + kPeriod, c.period);
        EXPECT_EQ(call_guest(gva::EngBillboardFieldSetPhase, {kField, world_test::float_bits(c.start)}), kField);
        EXPECT_EQ(call_guest(gva::EngBillboardFieldAdvancePhase, {kField, world_test::float_bits(c.step)}), kField);
        EXPECT_EQ(phase(), c.expected) << c.period << " " << c.start << " " << c.step;
    }
    storef32(kField + kPeriod, 1.0f);
    // Subtracting the period never lowers infinity, so the call must finish through the remainder,
    // which is NaN for an infinite dividend.
    storef32(kField + kPhase, inf);
    call_guest(gva::EngBillboardFieldAdvancePhase, {kField, 0});
    EXPECT_TRUE(std::isnan(phase())) << "an infinite phase ends too";

    EXPECT_EQ(call_guest(gva::EngBillboardFieldSetTextureSet, {kField, 3}), kField);
    EXPECT_EQ(call_guest(gva::EngBillboardFieldGetTextureSet, {kField}), 3u);
    EXPECT_EQ(call_guest(gva::EngBillboardFieldSelf, {kField}), kField);
    store32(kField + kTextures, 0x1234);
    EXPECT_EQ(call_guest(gva::EngBillboardFieldGetTextures, {kField}), 0x1234u);
}

TEST_F(BillboardFieldTest, AttachRegistersTheModule) {
    // Captured by reference, so setting it to -1 later makes the same fake report failure, and
    // attach then returns 0.
    int32_t answer = 0x1500;
    ScopedFake reg(gva::EngRegisterModule, [&] {
        EXPECT_EQ(stack_arg32(0), 4u);
        EXPECT_EQ(stack_arg32(1), kModuleId);
        EXPECT_EQ(stack_arg32(2), gva::EngBillboardFieldModuleOpen);
        answer_eax(static_cast<uint32_t>(answer));
        ret();
    });
    EXPECT_EQ(call_guest(gva::EngBillboardFieldAttach, {}), 1u);
    EXPECT_EQ(load32(kPartOffset), 0x1500u);
    answer = -1;
    EXPECT_EQ(call_guest(gva::EngBillboardFieldAttach, {}), 0u);
    store32(kOpenCount, 0);
    EXPECT_EQ(call_guest(gva::EngBillboardFieldModuleOpen, {engine_test::kGlobals, 0, 4}), engine_test::kGlobals);
    EXPECT_EQ(load32(kOpenCount), 1u);
    call_guest(gva::EngBillboardFieldModuleClose, {engine_test::kGlobals, 0, 4});
    EXPECT_EQ(load32(kOpenCount), 0u);
}
