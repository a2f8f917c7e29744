// The scene models each frame: the camera-carried placement and its offset, the morph rate's
// threshold, the view test, and the drawing pass with its gate and render states.
#include <cstdint>
#include <vector>

#include "tests/title/match/scene_models_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"

namespace {
using namespace scene_models;
using match_test::GuestCall;

// Runs the guest update and render routines over a hand-built list of scene models and checks the
// engine calls they make. SetUp gives the camera a node with a known matrix, and add() links
// records straight into guest memory, so no creation routine is involved. A test adds its records,
// calls one routine, then reads the outcome from the recorded calls. Recorded calls pile up until
// calls.clear(), so tests with several phases clear them before each one.
class SceneModelFrame : public SceneModelTest {
protected:
    void SetUp() override {
        SceneModelTest::SetUp();
        camera = alloc(0x188);
        const GuestVa node = alloc(0xA4);
        store32(camera + 4, node);
        // The matrix starts 16 bytes into the node. Giving its words the values 1 to 16 makes each
        // one traceable: the third row holds 9, 10, 11 and the translation 13, 14, 15.
        for (uint32_t w = 0; w < 16; ++w) storef32(node + 16 + 4 * w, static_cast<float>(w + 1));
        // EngMatrixTranslate records the offset it is given.
        calls.fake(gva::EngMatrixTranslate, 3, [this](const GuestCall& c) {
            // Word 1 is a pointer to the offset vector, and only its first component is kept.
            offsets.push_back(f(c.word(1)));
            return c.word(0);
        });
        calls.fake(render_routine, 1);
    }
    // A record appended by hand: its mode, rate, visibility and a first model with a render routine.
    GuestVa add(uint32_t mode, float rate, uint32_t visible = 1) {
        const GuestVa r = alloc(kRecordBytes), m = model({});
        store32(r + kCameraMode, mode);
        storef32(r + kRate, rate);
        store32(r + kVisible, visible);
        store32(r + kFirstModel, m);
        store32(r + kNode, alloc(0xA4));
        store32(m + kModelRender, render_routine);
        // Records go on the tail because the update walks the list in order and the mode 2 offsets
        // depend on what came before. The walk stops at a next word of 0, so a new record must
        // read 0 there.
        if (load32(kListHead) == 0) {
            store32(kListHead, r);
        } else {
            GuestVa last = load32(kListHead);
            while (load32(last + kNext) != 0) last = load32(last + kNext);
            store32(last + kNext, r);
        }
        return r;
    }
    std::vector<float> offsets;
    GuestVa render_routine = gva::EngModelGroupRender;  // a faked address serves as the routine
};

TEST_F(SceneModelFrame, ModeOneThenModeTwoAreOffsetBy220AndByTheFactorCarriedOn) {
    // The offsets fit 220 times a factor that starts at 1 and that mode 2 doubles before use: 220,
    // then 440 and 880. The last record is mode 1, which uses the factor as it stands, 4, and so
    // gets 880 rather than 220.
    add(1, 0.5f), add(2, 0.5f), add(2, 0.5f), add(1, 0.5f);
    call_guest_v(gva::UpdateSceneModels, {});
    EXPECT_EQ(offsets, (std::vector<float>{220.0f, 440.0f, 880.0f, 880.0f}));
    for (const GuestCall& c : calls.of(gva::EngMatrixTranslate)) EXPECT_EQ(c.word(2), 1u);
}

TEST_F(SceneModelFrame, TheCarriedMatrixStepsInOrder) {
    const GuestVa r = add(1, 0.5f);
    std::vector<float> moved;
    // This replaces the fixture's fake and copies the matrix during the call, since the rotations
    // that follow work on it too.
    calls.fake(gva::EngMatrixTranslate, 3, [&](const GuestCall& c) {
        for (uint32_t n = 0; n < 16; ++n) moved.push_back(f(c.word(0) + 4 * n));
        return c.word(0);
    });
    call_guest_v(gva::UpdateSceneModels, {});
    // The camera node's matrix with its translation moved along the third row by 100 times it.
    ASSERT_EQ(moved.size(), 16u);
    for (uint32_t n = 0; n < 12; ++n) EXPECT_EQ(moved[n], static_cast<float>(n + 1)) << n;
    // With the third row 9, 10, 11 the translation becomes 913, 1014 and 1115.
    EXPECT_EQ(moved[12], 13.0f + 9.0f * 100.0f);
    EXPECT_EQ(moved[13], 14.0f + 10.0f * 100.0f);
    EXPECT_EQ(moved[14], 15.0f + 11.0f * 100.0f);
    EXPECT_EQ(moved[15], 16.0f);
    std::vector<GuestVa> order;
    // Only the steps of carrying and animating are kept, so the camera lookup and the view test do
    // not disturb the comparison.
    for (const GuestVa va : calls.order())
        if (va == gva::EngMatrixTranslate || va == gva::EngMatrixRotate || va == gva::EngMatrixMarkChanged ||
            va == gva::EngNodeTransform || va == gva::EngNodeMarkDirty || va == gva::EngMorphModelAddTime)
            order.push_back(va);
    EXPECT_EQ(order, (std::vector<GuestVa>{gva::EngMatrixTranslate, gva::EngMatrixRotate, gva::EngMatrixRotate,
                                           gva::EngMatrixMarkChanged, gva::EngNodeTransform, gva::EngNodeMarkDirty,
                                           gva::EngMorphModelAddTime}));
    const auto turns = calls.of(gva::EngMatrixRotate);
    EXPECT_EQ(f(turns[0].word(1) + 4), 1.0f);  // about y
    EXPECT_EQ(turns[0].word(2), f32_bits(180.0f));
    EXPECT_EQ(f(turns[1].word(1) + 0), 1.0f);  // about x
    EXPECT_EQ(turns[1].word(2), f32_bits(-90.0f));
    EXPECT_EQ(turns[1].word(3), 1u);
    const auto transform = calls.of(gva::EngNodeTransform)[0];
    EXPECT_EQ(transform.word(0), load32(r + kNode));
    // The node receives the very matrix that was turned, not a copy at another address.
    EXPECT_EQ(transform.word(1), turns[0].word(0));
    EXPECT_EQ(transform.word(2), 0u);
    EXPECT_EQ(calls.of(gva::EngNodeMarkDirty)[0].word(0), load32(r + kNode));
    EXPECT_EQ(calls.of(gva::EngMorphModelAddTime)[0].word(1), f32_bits(0.5f));
}

TEST_F(SceneModelFrame, ARateNotAboveTheThresholdIsNeitherCarriedNorAnimatedButStillDrawn) {
    // Zero and a negative rate both fall on the refusing side. The sum below is 0 only if no
    // offset, no morph time and not even a view test was requested.
    add(1, 0.0f), add(2, -1.0f);
    call_guest_v(gva::UpdateSceneModels, {});
    EXPECT_EQ(calls.count(gva::EngMatrixTranslate) + calls.count(gva::EngMorphModelAddTime) +
                  calls.count(gva::EngViewTestSphere),
              0u);
    // State 4 with a camera opens the drawing gate, which shows that the rate plays no part in
    // drawing.
    calls.fake(gva::GetGameState, 0, 4);
    call_guest_v(gva::RenderSceneModels, {});
    EXPECT_EQ(calls.count(render_routine), 2u);
}

TEST_F(SceneModelFrame, MorphTimeOnlyInViewAndNothingWithoutACamera) {
    // Any nonzero answer of the sphere test counts as in view, so 1 and 2 both animate.
    for (const uint32_t answer : {0u, 1u, 2u}) {
        sphere_answer = answer;
        calls.clear();
        // Emptying the list drops the record of the previous round; otherwise add() would append a
        // second one and the count would be 2.
        store32(kListHead, 0);
        add(0, 0.5f, 0);  // hidden: still animated
        call_guest_v(gva::UpdateSceneModels, {});
        EXPECT_EQ(calls.count(gva::EngMorphModelAddTime), answer != 0 ? 1u : 0u) << answer;
        EXPECT_EQ(calls.of(gva::EngViewTestSphere)[0].word(0), camera);
    }
    // The list still holds a record here, so it is the absent camera that ends the update after
    // its first call.
    camera = 0;
    calls.clear();
    call_guest_v(gva::UpdateSceneModels, {});
    EXPECT_EQ(calls.order(), std::vector<GuestVa>{gva::GetCurrentCamera});
}

TEST_F(SceneModelFrame, RenderTheGateTheStatesAndOnlyVisibleFirstModelsInView) {
    uint32_t state = 0, flags = 0;
    calls.fake(gva::GetGameState, 0, [&](const GuestCall&) { return state; });
    calls.fake(gva::TestGameFlags, 1, [&](const GuestCall& c) { return (flags & c.word(0)) == c.word(0) ? 1u : 0u; });
    const GuestVa shown = add(0, 0.5f);
    add(0, 0.5f, 0);  // hidden
    // A second model of the shown group is never drawn: only the first model is on the record.
    const struct {
        uint32_t state, flags;
        bool with_camera, draws;
    } gates[] = {{4, 0, true, true}, {4, 0, false, false}, {3, 0, false, true}, {3, 0, true, true},
                 {5, 0x10000000, true, true}, {5, 0, true, false}, {0, 0x10000000, false, true}};
    // State 3 passes with or without a camera, state 4 only with one, and the other states tried
    // need flag 0x10000000. Passing the gate is seen by the render states being set, which happens
    // even when no camera leaves nothing to draw.
    for (const auto& g : gates) {
        state = g.state, flags = g.flags, camera = g.with_camera ? alloc(0x188) : 0;
        calls.clear();
        call_guest_v(gva::RenderSceneModels, {});
        EXPECT_EQ(calls.count(gva::EngSetRenderState) != 0, g.draws) << g.state << " " << g.flags;
        // Without a camera nothing is drawn and no view is tested.
        EXPECT_EQ(calls.count(render_routine), g.draws && g.with_camera ? 1u : 0u) << g.state;
        if (!g.with_camera) {
            EXPECT_EQ(calls.count(gva::EngViewTestSphere), 0u);
        }
    }
    state = 4, camera = alloc(0x188);
    calls.clear();
    call_guest_v(gva::RenderSceneModels, {});
    std::vector<std::vector<uint32_t>> states;
    for (const GuestCall& c : calls.calls()) {
        // Reads are tagged 0 and writes 1 in one list, so their interleaving is compared as well
        // as their values.
        if (c.va == gva::EngGetRenderState) states.push_back({0, c.word(0)});
        if (c.va == gva::EngSetRenderState) states.push_back({1, c.word(0), c.word(1)});
    }
    // States 20, 8 and 6 are each read before being set to 1, and the values read are written back
    // at the end. Those are 100 plus the state's number, so a mixed-up restore would show.
    EXPECT_EQ(states, (std::vector<std::vector<uint32_t>>{{0, 20}, {1, 20, 1}, {0, 8}, {0, 6}, {1, 8, 1}, {1, 6, 1},
                                                          {1, 20, 120}, {1, 8, 108}, {1, 6, 106}}));
    EXPECT_EQ(calls.of(render_routine)[0].word(0), load32(shown + kFirstModel));
    // The gate is still open, but the visible model now fails the view test.
    sphere_answer = 0;
    calls.clear();
    call_guest_v(gva::RenderSceneModels, {});
    EXPECT_EQ(calls.count(render_routine), 0u);
}
}  // namespace
