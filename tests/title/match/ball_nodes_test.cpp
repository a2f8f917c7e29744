// The ball's scene nodes, orbit frames, the end-of-frame restore and the two render steps, over the
// fixture's small matrix model: the ball turned only when it moved, by its spin's direction and
// length, placed and saved, then given the replay's matrix in modes 4 and 1; the shadow made the
// same whatever it held; the orbit frames along the flight line; the render states of the shadow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/common/common_names.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/world/model_names.h"
#include "title/state/replay_names.h"

GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeScale, 0x1AF0BD)
GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)

namespace {
using match_test::ball_vector;
using match_test::fw;
using match_test::GuestCall;
using namespace match_test;

void expect_mat_near(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
    for (uint32_t i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << "cell " << i;
}

class BallNodesTest : public BallSceneTest {
protected:
    void SetUp() override {
        BallSceneTest::SetUp();
        stand_nodes();
        put_vec(ball_vector(0), 100.0f, 4.0f, -50.0f);
        put_vec(ball_vector(5), 90.0f, 4.0f, -50.0f);
        put_vec(ball_vector(4), 0.0f, 3.0f, 4.0f);
        put_vec(ball_vector(9), 0.0f, 0.0f, 0.0f);  // no orbit frames unless a test gives speed
    }
    void update() { call_balanced(gva::UpdateBallSceneNodes, {}); }
};

// Moving, with spin (0, 3, 4): the node loses its translation, turns about (0, 0.6, 0.8) by
// 5 x 0.5, moves to vec0, is orthonormalised in place and saved.
TEST_F(BallNodesTest, AMovingBallTurnsByItsSpinAboutItsCentreAndStandsAtTheBall) {
    update();
    const std::vector<GuestCall> t = calls.of(gva::EngNodeTranslate);
    ASSERT_EQ(t.size(), 3u);  // ball out and back, shadow
    EXPECT_EQ(t[0].word(2), 2u);
    ASSERT_EQ(calls.count(gva::EngNodeRotate), 2u);
    const GuestCall r = calls.of(gva::EngNodeRotate)[0];
    EXPECT_EQ(r.word(0), kSceneBallNode);
    const float q = static_cast<float>(1.0 / 5.0);
    EXPECT_EQ(guest_load<float>(r.word(1) + 4), static_cast<float>(double(q) * 3.0));
    EXPECT_EQ(guest_load<float>(r.word(1) + 8), static_cast<float>(double(q) * 4.0));
    EXPECT_EQ(r.word(2), fw(2.5f));
    EXPECT_EQ(r.word(3), 2u);
    const float axis[3] = {0.0f, 0.6f, 0.8f};
    const Mat4 expected = mat_mul(mat_rotation(axis, 2.5f), mat_translation(100.0f, 4.0f, -50.0f));
    expect_mat_near(load_mat(kSceneBallNode + 0x10), expected);
    EXPECT_EQ(load_mat(kSavedBallMatrixVa), load_mat(kSceneBallNode + 0x10));
    const GuestCall o = calls.of(gva::EngMatrixOrthoNormalize)[0];
    EXPECT_EQ(o.word(0), kSceneBallNode + 0x10);
    EXPECT_EQ(o.word(1), kSceneBallNode + 0x10);
}

// At rest (within 0.0001 of vec5 in every component) or with no spin the ball is not turned, but
// still placed, orthonormalised and saved.
TEST_F(BallNodesTest, ABallAtRestOrWithoutSpinIsNotTurned) {
    for (const bool at_rest : {true, false}) {
        stand_nodes();
        if (at_rest) {
            put_vec(ball_vector(5), 100.00005f, 4.0f, -50.00005f);
        } else {
            put_vec(ball_vector(4), 0.0f, 0.0f, 0.0f);
        }
        calls.clear();
        update();
        EXPECT_EQ(calls.count(gva::EngNodeRotate), 1u) << at_rest;  // the shadow's only
        EXPECT_EQ(calls.of(gva::EngNodeRotate)[0].word(0), kSceneShadowNode);
        EXPECT_EQ(load_mat(kSceneBallNode + 0x10), mat_translation(100.0f, 4.0f, -50.0f));
        EXPECT_EQ(calls.count(gva::EngMatrixOrthoNormalize), 1u);
        EXPECT_EQ(load_mat(kSavedBallMatrixVa), load_mat(kSceneBallNode + 0x10));
    }
}

// The shadow ends scale 0.86 (the single 0x3F5C28F6), -90 about x, at (x, 0, z), whatever it held.
TEST_F(BallNodesTest, TheShadowEndsTheSameWhateverItHeld) {
    update();
    const GuestCall s = calls.of(gva::EngNodeScale)[0];
    EXPECT_EQ(s.word(0), kSceneShadowNode);
    EXPECT_EQ(words(s.word(1), 3), (std::vector<uint32_t>{0x3F5C28F6, 0x3F5C28F6, 0x3F5C28F6}));
    EXPECT_EQ(s.word(2), 0u);
    const GuestCall r = calls.of(gva::EngNodeRotate)[1];
    EXPECT_EQ(r.word(2), fw(-90.0f));
    EXPECT_EQ(r.word(3), 2u);
    const float x_axis[3] = {1.0f, 0.0f, 0.0f};
    const float k = f32_from_bits(0x3F5C28F6);
    const Mat4 expected = mat_mul(mat_mul(mat_scale(k, k, k), mat_rotation(x_axis, -90.0f)), mat_translation(100.0f, 0.0f, -50.0f));
    expect_mat_near(load_mat(kSceneShadowNode + 0x10), expected);
    store_mat(kSceneShadowNode + 0x10, mat_translation(5.0f, 6.0f, 7.0f));
    update();
    expect_mat_near(load_mat(kSceneShadowNode + 0x10), expected);
}

// Replay modes 4 and 1 hand the node the replay's matrix after the save; the frame's end puts the
// saved one back in modes 4 and 2 only: mode 1 keeps the replay's, mode 3 does neither.
TEST_F(BallNodesTest, TheReplayModesReplaceAndRestoreTheBallsMatrix) {
    const struct {
        uint32_t mode;
        bool replaced, restored;
    } rows[] = {{4, true, true}, {1, true, false}, {2, false, true}, {3, false, false}, {0xFFFFFFFF, false, false}};
    for (const auto& row : rows) {
        stand_nodes();
        state_b_mode = row.mode;
        calls.clear();
        update();
        const Mat4 live = load_mat(kSavedBallMatrixVa);
        EXPECT_EQ(load_mat(kSceneBallNode + 0x10), row.replaced ? load_mat(kReplayMatrix) : live) << row.mode;
        call_balanced(gva::UpdateMatchNodes, {});
        const bool live_after = row.restored || !row.replaced;
        EXPECT_EQ(load_mat(kSceneBallNode + 0x10), live_after ? live : load_mat(kReplayMatrix)) << row.mode;
        EXPECT_EQ(calls.count(gva::EngNodeMarkDirty), row.restored ? 1u : 0u) << row.mode;
    }
    // No ball node: nothing to restore.
    store32(kBallNodeVa, 0);
    state_b_mode = 4;
    calls.clear();
    call_balanced(gva::UpdateMatchNodes, {});
    EXPECT_EQ(calls.count(gva::EngNodeMarkDirty), 0u);
}

// The orbit frames: no speed leaves frames and angle; each frame is (r, u, d, p) turned about d by
// its angle (the angle, plus 120, plus 240) and moved by its own row 0 times the radius; the angle
// steps by 55 and folds as limit - angle above 330.
TEST_F(BallNodesTest, TheOrbitFramesFollowTheFlightLine) {
    fill_pattern(kOrbitFramesVa, 3 * 64, 0x0F000000);
    const std::vector<uint32_t> frames = words(kOrbitFramesVa, 48);
    guest_store<float>(kOrbitStepVa, 55.0f);
    guest_store<float>(kOrbitAngleVa, 300.0f);
    guest_store<float>(kOrbitRadiusVa, 5.0f);
    call_balanced(gva::UpdateBallOrbitFrames, {});
    EXPECT_EQ(words(kOrbitFramesVa, 48), frames);
    EXPECT_EQ(guest_load<float>(kOrbitAngleVa), 300.0f);

    put_vec(ball_vector(9), 3.0f, 0.0f, 4.0f);
    std::vector<Mat4> before_rotation;
    calls.fake(gva::EngMatrixRotate, 4, [&](const GuestCall& c) {
        before_rotation.push_back(load_mat(c.word(0)));
        const float axis[3] = {guest_load<float>(c.word(1)), guest_load<float>(c.word(1) + 4), guest_load<float>(c.word(1) + 8)};
        EXPECT_EQ(c.word(3), 1u);
        store_mat(c.word(0), mat_mul(mat_rotation(axis, f32_from_bits(c.word(2))), load_mat(c.word(0))));
        return c.word(0);
    });
    calls.clear();
    call_balanced(gva::UpdateBallOrbitFrames, {});
    ASSERT_EQ(before_rotation.size(), 3u);
    const float d[3] = {0.6f, 0.0f, 0.8f};
    const Mat4 base = {d[1] * 0 - d[2] * 1, d[2] * 0 - d[0] * 0, d[0] * 1 - d[1] * 0, 0,
                       0, 1, 0, 0, d[0], d[1], d[2], 0, 100.0f, 4.0f, -50.0f, 0};
    const std::vector<GuestCall> rotations = calls.of(gva::EngMatrixRotate), moves = calls.of(gva::EngMatrixTranslate);
    ASSERT_EQ(moves.size(), 3u);
    const float angles[3] = {300.0f, 420.0f, 540.0f};
    for (uint32_t f = 0; f < 3; ++f) {
        const GuestVa frame = kOrbitFramesVa + 64 * f;
        for (const uint32_t cell : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 9u, 10u, 12u, 13u, 14u})
            EXPECT_FLOAT_EQ(before_rotation[f][cell], base[cell]) << "frame " << f << " cell " << cell;
        EXPECT_EQ(rotations[f].word(0), frame);
        EXPECT_EQ(words(rotations[f].word(1), 3), (std::vector<uint32_t>{0, 0, fw(1.0f)}));
        EXPECT_EQ(rotations[f].word(2), fw(angles[f]));
        EXPECT_EQ(moves[f].word(0), frame);
        EXPECT_EQ(moves[f].word(2), 2u);
    }
    EXPECT_EQ(calls.count(gva::EngMatrixMarkChanged), 3u);
    EXPECT_EQ(guest_load<float>(kOrbitAngleVa), 330.0f - 355.0f);

    // Straight up: r = d x (0, 1, 0) is zero, so row 0 is zero before the rotation.
    put_vec(ball_vector(9), 0.0f, 7.0f, 0.0f);
    before_rotation.clear();
    call_balanced(gva::UpdateBallOrbitFrames, {});
    EXPECT_EQ(std::vector<float>(before_rotation[0].begin(), before_rotation[0].begin() + 3), (std::vector<float>{0, 0, 0}));
}

// The start: step, radius and angle, and three copies of the ball node's matrix, or identities
// (the fourth floats of rows 1-3 not written) without a node.
TEST_F(BallNodesTest, TheOrbitFramesStartFromTheBallNode) {
    fill_pattern(kOrbitFramesVa, 3 * 64 + 12, 0x0F000000);
    call_balanced(gva::InitBallOrbitFrames, {});
    EXPECT_EQ(guest_load<float>(kOrbitStepVa), 55.0f);
    EXPECT_EQ(guest_load<float>(kOrbitRadiusVa), 5.0f);
    EXPECT_EQ(guest_load<float>(kOrbitAngleVa), 0.0f);
    for (uint32_t f = 0; f < 3; ++f) EXPECT_EQ(words(kOrbitFramesVa + 64 * f, 16), words(kSceneBallNode + 0x10, 16));

    store32(kBallNodeVa, 0);
    fill_pattern(kOrbitFramesVa, 3 * 64, 0x0F000000);
    call_balanced(gva::InitBallOrbitFrames, {});
    for (uint32_t f = 0; f < 3; ++f) {
        const GuestVa m = kOrbitFramesVa + 64 * f;
        EXPECT_EQ(load32(m + 12), (0x0F00000Cu + 64 * f) | 0x20003u);
        for (const uint32_t row : {1u, 2u, 3u}) EXPECT_EQ(load32(m + 16 * row + 12), 0x0F00000Cu + 64 * f + 16 * row);
        for (uint32_t row = 0; row < 4; ++row)
            for (uint32_t col = 0; col < 3; ++col)
                EXPECT_EQ(guest_load<float>(m + 16 * row + 4 * col), row == col ? 1.0f : 0.0f);
    }
}


class BallRenderTest : public BallSceneTest {
protected:
    void SetUp() override {
        BallSceneTest::SetUp();
        store32(kModelGroup1Va, kScratch + 0x3000);
        store32(kModelGroup2Va, kScratch + 0x3100);
        store32(kRenderIdVa, 0xFFFFFFFF);
        store32(kGameFlagsVa, 0x10000006);
        render_states[6] = 0;
        render_states[8] = 0;
        render_states[12] = 0;
        calls.fake(gva::EmptyStub, 1);
    }
};

// The ball: flag 2 without 0x10000000 draws nothing and sets no state; drawn, render state 8 at
// 1; the id to the empty routine only when it is not -1 and outside the replay modes 4 and 2.
TEST_F(BallRenderTest, TheBallIsDrawnWhileItsFlagsAndGroupStand) {
    store32(kGameFlagsVa, 0x00000006);
    call_balanced(gva::RenderMatchModelGroup1, {});
    call_balanced(gva::RenderMatchModelGroup2, {});
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(calls.count(gva::EngSetRenderState), 0u);
    EXPECT_EQ(calls.count(gva::StateBGetMode), 1u);  // the ball's asks first; the shadow's never

    store32(kGameFlagsVa, 0x10000006);
    const struct {
        uint32_t id, mode;
        bool id_called;
    } rows[] = {{0xFFFFFFFF, 0, false}, {7, 0, true}, {7, 4, false}, {7, 2, false}, {7, 1, true}};
    for (const auto& row : rows) {
        store32(kRenderIdVa, row.id);
        state_b_mode = row.mode;
        calls.clear();
        drawn.clear();
        call_balanced(gva::RenderMatchModelGroup1, {});
        EXPECT_EQ(drawn, (std::vector<uint32_t>{kScratch + 0x3000}));
        EXPECT_EQ(render_states[8], 1u);
        EXPECT_EQ(calls.count(gva::EmptyStub), row.id_called ? 1u : 0u) << row.id << " " << row.mode;
    }
    // The plain step sets no state and hands the id only in modes 4 and 2 with the camera word 2.
    const struct {
        uint32_t mode, camera;
        bool id_called;
    } plain[] = {{4, 2, true}, {2, 2, true}, {4, 1, false}, {0, 2, false}};
    for (const auto& row : plain) {
        state_b_mode = row.mode;
        camera_word = row.camera;
        render_states[8] = 0;
        calls.clear();
        call_balanced(gva::RenderMatchModelGroup1Plain, {});
        EXPECT_EQ(calls.count(gva::EngSetRenderState), 0u);
        EXPECT_EQ(calls.count(gva::EmptyStub), row.id_called ? 1u : 0u) << row.mode << " " << row.camera;
    }
}

// The shadow: 12 put back, 6 and 8 left at 1; replay mode 1 skips it (states untouched) while the
// ball is still drawn; no group, nothing.
TEST_F(BallRenderTest, TheShadowSetsItsStatesAndPutsState12Back) {
    render_states[12] = 0;
    call_balanced(gva::RenderMatchModelGroup2, {});
    EXPECT_EQ(drawn, (std::vector<uint32_t>{kScratch + 0x3100}));
    EXPECT_EQ(render_states[12], 0u);
    EXPECT_EQ(render_states[6], 1u);
    EXPECT_EQ(render_states[8], 1u);
    render_states[12] = 5;
    call_balanced(gva::RenderMatchModelGroup2, {});
    EXPECT_EQ(render_states[12], 5u);

    state_b_mode = 1;
    render_states = {};
    drawn.clear();
    calls.clear();
    call_balanced(gva::RenderMatchModelGroup2, {});
    call_balanced(gva::RenderMatchModelGroup1, {});
    EXPECT_EQ(drawn, (std::vector<uint32_t>{kScratch + 0x3000}));
    EXPECT_EQ(render_states[6], 0u);
    EXPECT_EQ(render_states[12], 0u);

    store32(kModelGroup2Va, 0);
    calls.clear();
    call_balanced(gva::RenderMatchModelGroup2, {});
    EXPECT_EQ(calls.count(gva::StateBGetMode), 0u);
}
}  // namespace
