// Transforms, lights and fog as the fixed-function transform then computes with them, checked
// against the title's own row-vector arithmetic done here independently.
#include <cmath>

#include "host/core/translated.h"
#include "host/gpu/ffp_transform.h"
#include "host/gpu/nv2a_state.h"
#include "tests/title/console/gfx/gfx_draw_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

namespace {

using GfxTransform = GfxDrawTest;

// p (row vector, w = 1) times m.
void row_times(const float p[4], const float m[16], float out[4]) {
    for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
}

constexpr float kWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, -1, 3, 1};
// A rotation about y by 30 degrees, then a step back along z.
const float kC = std::cos(0.5235988f), kS = std::sin(0.5235988f);
const float kView[16] = {kC, 0, -kS, 0, 0, 1, 0, 0, kS, 0, kC, 0, 0, 0, 10, 1};
// Perspective: 90 degrees, aspect 4:3, near 1, far 100.
constexpr float kZf = 100.0f / 99.0f;
constexpr float kProjection[16] = {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, kZf, 1, 0, 0, -kZf, 0};

void draw_one_point_from_a_stream(GfxDrawTest& t, uint32_t fvf, const std::vector<uint32_t>& vertex, uint32_t stride) {
    const GuestVa b = t.vertex_buffer(64, vertex);
    call_guest_stdcall(gva::GfxSetVertexShader, {fvf});
    call_guest_stdcall(gva::GfxSetStreamSource, {0, b, stride});
    call_guest_stdcall(gva::GfxDrawStreams, {1, 0, 1});
    GfxDrawTest::rounds();
}

uint32_t fbits(float f) { return f32_bits(f); }

}  // namespace

TEST_F(GfxTransform, WorldViewProjectionAndViewportPlaceAPointOnItsPixel) {
    const uint32_t vp[6] = {16, 8, 200, 150, fbits(0.0f), fbits(1.0f)};
    for (uint32_t i = 0; i < 6; ++i) store32(kRecord + 4 * i, vp[i]);
    ASSERT_EQ(call_guest_stdcall(gva::GfxSetViewport, {kRecord}), 0u);
    set_transform(6, kWorld);
    set_transform(0, kView);
    set_transform(1, kProjection);
    const float p[4] = {0.5f, 1.5f, -2.0f, 1.0f};
    draw_one_point_from_a_stream(*this, 0x002, {fbits(p[0]), fbits(p[1]), fbits(p[2])}, 12);

    float w[4], v[4], c[4];
    row_times(p, kWorld, w);
    row_times(w, kView, v);
    row_times(v, kProjection, c);
    const float sx = 16 + 100 * (1 + c[0] / c[3]), sy = 8 + 75 * (1 - c[1] / c[3]);
    const float zmax = 16777215.0f;
    TransformedVertex tv;
    ASSERT_EQ(ffp_transform_vertex(0, &tv), 1);
    EXPECT_NEAR(tv.f[0], sx, 1e-3f);
    EXPECT_NEAR(tv.f[1], sy, 1e-3f);
    EXPECT_NEAR(tv.f[2] / zmax, c[2] / c[3], 1e-5f);
    EXPECT_NEAR(tv.f[3], c[3], 1e-4f);

    // The model-view matrix: world x view, read by rows dotted with the point.
    for (int r = 0; r < 3; ++r) {
        const float got = f32_from_bits(shadow(0x0480 + 16 * r + 0)) * p[0] +
                          f32_from_bits(shadow(0x0480 + 16 * r + 4)) * p[1] +
                          f32_from_bits(shadow(0x0480 + 16 * r + 8)) * p[2] + f32_from_bits(shadow(0x0480 + 16 * r + 12));
        EXPECT_NEAR(got, v[r], 1e-4f) << "eye coordinate " << r;
    }
    EXPECT_EQ(shadow(0x1E94), 0u) << "fixed-function transform";
}

TEST_F(GfxTransform, OneDirectionalLightLitsAVertexAsTheTitleComputesIt) {
    set_transform(0, kView);
    // Directional light: diffuse (0.8, 0.6, 0.4), ambient (0.1, 0.2, 0.3), towards -z, tilted.
    for (uint32_t i = 0; i < 104; i += 4) store32(kBlock + i, 0);
    const float dir[3] = {0.0f, -0.6f, 0.8f};
    store32(kBlock + 0, 3);
    const float diffuse[4] = {0.8f, 0.6f, 0.4f, 1.0f}, ambient[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    for (int c = 0; c < 4; ++c) {
        storef32(kBlock + 4 + 4 * c, diffuse[c]);
        storef32(kBlock + 36 + 4 * c, ambient[c]);
    }
    for (int c = 0; c < 3; ++c) storef32(kBlock + 64 + 4 * c, dir[c]);
    ASSERT_EQ(call_guest_stdcall(gva::GfxSetLight, {0, kBlock}), 0u);
    ASSERT_EQ(call_guest_stdcall(gva::GfxLightEnable, {0, 1}), 0u);
    const float material[17] = {1.0f, 0.5f, 1.0f, 0.75f, 0.5f, 1.0f, 1.0f, 1.0f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0};
    for (int i = 0; i < 17; ++i) storef32(kBlock + 0x100 + 4 * i, material[i]);
    call_guest_stdcall(gva::GfxSetMaterial, {kBlock + 0x100});
    render_state(93, 1);
    render_state(106, 0xFF402000);  // scene ambient

    const float n[3] = {0.0f, 0.8f, -0.6f};  // n . (-dir) = 0.96
    const float n2[3] = {0.6f, 0.0f, 0.8f};  // n . (-dir) = -0.64: unlit by the light
    for (const float* normal : {n, n2}) {
        draw_one_point_from_a_stream(*this, 0x012,
                                     {fbits(1), fbits(2), fbits(3), fbits(normal[0]), fbits(normal[1]), fbits(normal[2])},
                                     24);
        const float ndl = std::fmax(0.0f, -(normal[0] * dir[0] + normal[1] * dir[1] + normal[2] * dir[2]));
        const float scene[3] = {0x40 / 255.0f, 0x20 / 255.0f, 0.0f};
        float got[4];
        ASSERT_EQ(ffp_light_vertex(0, got), 1);
        for (int c = 0; c < 3; ++c) {
            const float want = scene[c] * material[4 + c] + material[12 + c] + ambient[c] * material[4 + c] +
                               diffuse[c] * material[c] * ndl;
            EXPECT_NEAR(got[c], std::fmin(want, 1.0f), 1e-5f) << "channel " << c << " ndl " << ndl;
        }
        EXPECT_FLOAT_EQ(got[3], 0.75f) << "the material's alpha";
    }
    EXPECT_EQ(shadow(0x03BC), 1u) << "light 0 directional";
    EXPECT_EQ(shadow(0x0314), 1u);
}

TEST_F(GfxTransform, LinearFogIsOneAtTheStartZeroAtTheEndAndHalfWayBetween) {
    render_state(83, 1);
    render_state(84, 3);
    render_state(85, fbits(20.0f));
    render_state(86, fbits(220.0f));
    draw_one_point_from_a_stream(*this, 0x002, {0, 0, 0}, 12);
    EXPECT_NEAR(fog_factor(20.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(fog_factor(220.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(fog_factor(120.0f), 0.5f, 1e-6f);
    render_state(83, 0);
    draw_one_point_from_a_stream(*this, 0x002, {0, 0, 0}, 12);
    EXPECT_EQ(fog_factor(220.0f), 1.0f) << "fog off";
}
