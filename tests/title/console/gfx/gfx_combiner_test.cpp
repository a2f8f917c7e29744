// The fixed texture stages' colour and alpha operations as register-combiner words, run
// through the software combiners on known register values and compared with what the
// operations mean.
#include "host/core/translated.h"
#include "host/gpu/combiners.h"
#include "host/gpu/nv2a_state.h"
#include "tests/title/console/gfx/gfx_draw_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

namespace {

using GfxCombiners = GfxDrawTest;

struct StageSetting {
    uint32_t stage, state, value;
};

struct Case {
    const char* who;
    std::vector<StageSetting> states;
    float want[4];
};

constexpr float kDiffuse[4] = {0.8f, 0.4f, 0.2f, 0.6f};
// Four channels for each of four textures; the eight values not given are zero. The two-stage case
// adds the second texture to the first: 0.5 + 0.2 = 0.7, 0.25 + 0.6 = 0.85, and 1.0 + 0.4 is held
// at 1.0.
constexpr float kTextures[16] = {0.5f, 0.25f, 1.0f, 0.5f, 0.2f, 0.6f, 0.4f, 0.9f};

}  // namespace

// The expected values follow from kDiffuse and kTextures. For red, blending by the texture alpha
// of 0.5 gives 0.5 * 0.5 + 0.8 * 0.5 = 0.65, modulating twice gives 0.8 * 0.5 * 2 = 0.8, and the
// complemented argument gives (1 - 0.8) * 0.5 = 0.1.
TEST_F(GfxCombiners, EveryOperationTheTitleSetsComputesWhatItMeans) {
    const Case cases[] = {
        {"surface quad, no blend: the texture, vertex alpha", {{0, 12, 2}, {0, 14, 2}, {0, 16, 1}}, {0.5f, 0.25f, 1.0f, 0.6f}},
        {"surface quad, blended: the texture", {{0, 12, 2}, {0, 14, 2}, {0, 16, 2}, {0, 18, 2}}, {0.5f, 0.25f, 1.0f, 0.5f}},
        {"2D textured: vertex colour times texture",
         {{0, 12, 4}, {0, 14, 0}, {0, 15, 2}, {0, 16, 4}, {0, 18, 0}, {0, 19, 2}},
         {0.4f, 0.1f, 0.2f, 0.3f}},
        {"2D untextured: the vertex colour", {{0, 12, 2}, {0, 14, 0}, {0, 16, 2}, {0, 18, 0}}, {0.8f, 0.4f, 0.2f, 0.6f}},
        {"screen fade: colour times texture, vertex alpha",
         {{0, 12, 4}, {0, 14, 0}, {0, 15, 2}, {0, 16, 2}, {0, 18, 0}},
         {0.4f, 0.1f, 0.2f, 0.6f}},
        {"two stages: texture, then plus the second texture",
         {{0, 12, 2}, {0, 14, 2}, {0, 16, 1}, {1, 12, 7}, {1, 14, 1}, {1, 15, 2}, {1, 16, 1}},
         {0.7f, 0.85f, 1.0f, 0.6f}},
        {"blend by texture alpha", {{0, 12, 13}, {0, 14, 2}, {0, 15, 0}, {0, 16, 1}}, {0.65f, 0.325f, 0.6f, 0.6f}},
        {"modulate twice", {{0, 12, 5}, {0, 14, 0}, {0, 15, 2}, {0, 16, 1}}, {0.8f, 0.2f, 0.4f, 0.6f}},
        {"complemented argument", {{0, 12, 4}, {0, 14, 0x10}, {0, 15, 2}, {0, 16, 1}}, {0.1f, 0.15f, 0.8f, 0.6f}},
        {"bump mapping passes the current colour on (the map moves the next stage)",
         {{0, 12, 25}, {0, 14, 0}, {0, 15, 2}, {0, 16, 1}},
         {0.8f, 0.4f, 0.2f, 0.6f}},
    };
    const GuestVa b = vertex_buffer(64, {});
    call_guest_stdcall(gva::GfxSetVertexShader, {0x002});
    call_guest_stdcall(gva::GfxSetStreamSource, {0, b, 12});
    for (const Case& c : cases) {
        // Puts states 12 and 16 of all four stages back to 1, so that the second stage of one case
        // does not act in the next. The other states keep their earlier values, so a case has to
        // list those it relies on.
        for (uint32_t s = 0; s < 4; ++s) {
            stage_state(s, 12, 1);
            stage_state(s, 16, 1);
        }
        for (const StageSetting& st : c.states) stage_state(st.stage, st.state, st.value);
        // The draw and the rounds after it must come before the evaluation, which reads the
        // combiner words from the GPU state. The vertex content does not matter, as the colours
        // are passed in directly.
        call_guest_stdcall(gva::GfxDrawStreams, {1, 0, 1});
        rounds();
        const float zero[4] = {};
        float out[4];
        nv2a_rc_eval(nv2a_state().combiner, kDiffuse, zero, zero, kTextures, out);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.want[k], 1e-6f) << c.who << ", channel " << k;
    }
}

TEST_F(GfxCombiners, BoundTexturesGiveTheirStagesATextureProgram) {
    const GuestVa texture = create(gva::GfxCreateTexture, {16, 16, 1, 0, 6, 0});
    ASSERT_NE(texture, 0u);
    call_guest_stdcall(gva::GfxSetTexture, {2, texture});
    call_guest_stdcall(gva::GfxSetVertexShader, {0x002});
    call_guest_stdcall(gva::GfxDrawVertices, {5, 3, kVertices, 12});
    rounds();
    EXPECT_EQ(shadow(0x1E70), 1u << 10) << "stage 2 samples its texture, the others none";
    // The header holds a physical address; the GPU state holds it in the window at 0x80000000.
    EXPECT_EQ(nv2a_state().tex[2].address, load32(texture + kHdrData) + 0x80000000u);
    // Unbinding shows in the stage programs only after another draw, so the draw is repeated
    // before the check.
    call_guest_stdcall(gva::GfxSetTexture, {2, 0});
    call_guest_stdcall(gva::GfxDrawVertices, {5, 3, kVertices, 12});
    rounds();
    EXPECT_EQ(shadow(0x1E70), 0u);
}
