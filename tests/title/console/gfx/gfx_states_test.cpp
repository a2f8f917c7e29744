// Render and texture-stage states by number: what is pushed at once, what waits for the next
// draw as a dirty group (sent once), and the complex states that reach their methods.
#include <functional>

#include "host/core/translated.h"
#include "host/gpu/ffp_transform.h"
#include "host/gpu/nv2a_state.h"
#include "tests/title/console/gfx/gfx_draw_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

namespace {

using GfxStates = GfxDrawTest;

// A triangle of three XYZ vertices in caller memory.
void draw_triangle() {
    for (uint32_t i = 0; i < 9; ++i) storef32(kVertices + 4 * i, static_cast<float>(i));
    call_guest_stdcall(gva::GfxSetVertexShader, {0x002});
    call_guest_stdcall(gva::GfxDrawVertices, {5, 3, kVertices, 12});
}

}  // namespace

TEST_F(GfxStates, SimpleStatesArePushedAtOnceAndDeferredOnesWaitForTheDraw) {
    store32(kGfxDirtyFlags, 0);
    render_state(57, 0x203);
    render_state(84, 3);
    rounds();
    EXPECT_EQ(shadow(0x0354), 0x203u) << "state 57 pushed with its method word";
    EXPECT_EQ(load32(kGfxRenderStateArray + 4 * 57), 0x203u);
    EXPECT_EQ(load32(kGfxRenderStateArray + 4 * 84), 3u);
    EXPECT_EQ(load32(kGfxDirtyFlags), kRenderStateGroup) << "a deferred state only marks its group";
    EXPECT_EQ(shadow(0x029C), 0u);

    const uint64_t before = device().pushed;
    render_state(147, 1);
    EXPECT_EQ(device().pushed, before) << "numbers above 146 change nothing";
}

TEST_F(GfxStates, StageStateTwelveMarksTheCombinersOrEveryStage) {
    struct Case {
        uint32_t stage, state, value, dirty;
    } cases[] = {{0, 12, 24, 0x800}, {0, 12, 25, 0x480F}, {2, 5, 7, 0x4}, {1, 15, 2, kDirtyCombiners}, {0, 31, 1, 0}};
    for (const Case& c : cases) {
        store32(kGfxDirtyFlags, 0);
        stage_state(c.stage, c.state, c.value);
        EXPECT_EQ(load32(kGfxDirtyFlags), c.dirty) << "state " << c.state << " value " << c.value;
    }
    EXPECT_EQ(load32(0x1FE530 + 256 + 20), 7u) << "state 5 of stage 2";
}

TEST_F(GfxStates, ComplexStatesReachTheirMethods) {
    render_state(120, 0xFF102030);  // fog colour, red in the low byte on the GPU
    render_state(125, 1);
    render_state(126, 1);
    render_state(127, 0x1E01);
    render_state(129, 0x900);
    stage_state(1, 29, 0xFF00FF00);
    rounds();
    EXPECT_EQ(nv2a_state().fog_colour, 0xFF302010u);
    EXPECT_EQ(nv2a_state().depth_test_enable, 1u);
    EXPECT_EQ(shadow(0x032C), 1u);
    EXPECT_EQ(shadow(0x0370), 0x1E01u);
    EXPECT_EQ(shadow(0x0308), 1u) << "culling on";
    EXPECT_EQ(shadow(0x03A0), 0x901u) << "clockwise triangles culled: counter-clockwise ones are the front";
    EXPECT_EQ(nv2a_state().tex[1].border_colour, 0xFF00FF00u);
    render_state(129, 0);
    rounds();
    EXPECT_EQ(shadow(0x0308), 0u);
}

TEST_F(GfxStates, EveryDirtyGroupBecomesMethodsOnceBeforeADraw) {
    render_state(83, 1);
    render_state(84, 3);
    stage_state(0, 0, 3);  // clamp in u
    draw_triangle();
    EXPECT_EQ(load32(kGfxDirtyFlags), 0u);
    rounds();
    EXPECT_EQ(nv2a_state().fog_enable, 1u);
    EXPECT_EQ(nv2a_state().tex[0].wrap_u, 3u);

    // Nothing dirty: the second draw pushes only its arrays, mode and vertices.
    const uint64_t before = device().pushed;
    draw_triangle();
    const uint64_t again = device().pushed - before;
    stage_state(0, 1, 3);
    const uint64_t before_dirty = device().pushed;
    draw_triangle();
    EXPECT_GT(device().pushed - before_dirty, again) << "a dirty stage adds its methods";
    EXPECT_LT(again, 4u * 60) << "no group was sent again";
}

TEST_F(GfxStates, StageStatesReachTheStageMethodsAndTheCoordinateIndexPicksTheArray) {
    stage_state(1, 0, 2);  // mirror in u
    stage_state(1, 1, 4);  // border in v
    stage_state(1, 3, 1);  // point magnification
    stage_state(1, 4, 2);  // linear minification
    stage_state(1, 5, 2);  // linear between levels
    stage_state(1, 29, 0x80FF8000);
    stage_state(0, 28, 1);  // stage 0 reads the second coordinate set
    GuestVa data = 0;
    const GuestVa b = vertex_buffer(64, {}, &data);
    call_guest_stdcall(gva::GfxSetVertexShader, {0x202});  // position and two coordinate pairs
    call_guest_stdcall(gva::GfxSetStreamSource, {0, b, 28});
    call_guest_stdcall(gva::GfxDrawStreams, {1, 0, 1});
    rounds();
    const TextureStageState& t = nv2a_state().tex[1];
    EXPECT_EQ(t.wrap_u, 2u);
    EXPECT_EQ(t.wrap_v, 4u);
    EXPECT_EQ(t.filter >> 24 & 0xF, 1u) << "magnification";
    EXPECT_EQ(t.filter >> 16 & 0xFF, 6u) << "linear, linear between levels";
    EXPECT_EQ(t.border_colour, 0x80FF8000u);
    EXPECT_EQ(nv2a_state().arrays[9].offset, data + 20) << "stage 0 takes the second pair";
    EXPECT_EQ(nv2a_state().arrays[10].offset, data + 12) << "stage 1's index is 0: the first pair";
}

TEST_F(GfxStates, DeferredStatesGoOutWhicheverBitTheTitlesTablesGiveThem) {
    draw_triangle();
    rounds();
    // Fog states and the stage arguments marking only stage 0's bit.
    for (uint32_t n = 83; n < 118; ++n) store32(kGfxDeferredStateDirtyBits + 4 * n, 0x1);
    for (uint32_t n = 13; n <= 21; ++n) store32(kGfxTextureStageDirtyBits + 4 * n, 0x1);
    render_state(83, 1);
    render_state(84, 3);
    stage_state(0, 12, 2);
    stage_state(0, 14, 2);  // select the texture
    draw_triangle();
    rounds();
    EXPECT_EQ(nv2a_state().fog_enable, 1u);
    stage_state(0, 14, 0);  // now the vertex colour, marking stage 0's bit only
    draw_triangle();
    rounds();
    EXPECT_EQ(nv2a_state().combiner.w[0] >> 24, 4u) << "the combiners follow the changed argument";
}

// A group goes out when its words differ from what it sent last: states set again to the values
// they had, or a transform set to the matrix it was, cost nothing; one changed state sends its
// own group and no other.
TEST_F(GfxStates, OnlyTheGroupsWhoseWordsChangedAreSentAgain) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    render_state(83, 1);
    render_state(84, 3);
    render_state(85, f32_bits(10.0f));
    render_state(86, f32_bits(50.0f));
    draw_triangle();
    uint64_t before = device().pushed;
    draw_triangle();
    const uint64_t bare = device().pushed - before;

    const auto words_of_a_draw_after = [&](const std::function<void()>& change) {
        change();
        const uint64_t at = device().pushed;
        draw_triangle();
        return device().pushed - at;
    };
    EXPECT_EQ(words_of_a_draw_after([&] { render_state(85, f32_bits(10.0f)); }), bare) << "fog start as it was";
    EXPECT_EQ(words_of_a_draw_after([&] { set_transform(6, identity); }), bare) << "world as it was";
    EXPECT_EQ(words_of_a_draw_after([&] { stage_state(2, 0, load32(stage_state_va(2, 0))); }), bare) << "stage 2 as it was";
    const uint64_t fog = words_of_a_draw_after([&] { render_state(86, f32_bits(90.0f)); });
    EXPECT_GT(fog, bare);
    EXPECT_LE(fog, bare + 4 * 8) << "the fog group's words only";
    rounds();
    EXPECT_NEAR(fog_factor(50.0f), 0.5f, 1e-6f) << "linear fog from 10 to 90";
}
