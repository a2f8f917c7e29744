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

namespace {

// A light record of the title: type, diffuse, position, direction, range, falloff, attenuation,
// inner and outer cone angles; every other field 0.
void put_light(GuestVa at, uint32_t type, const float diffuse[3], const float position[3], const float direction[3],
               float falloff, float theta, float phi) {
    for (uint32_t i = 0; i < 104; i += 4) store32(at + i, 0);
    store32(at + 0, type);
    for (int c = 0; c < 3; ++c) {
        storef32(at + 4 + 4 * c, diffuse[c]);
        storef32(at + 52 + 4 * c, position[c]);
        storef32(at + 64 + 4 * c, direction[c]);
    }
    storef32(at + 76, 1000.0f);  // range
    storef32(at + 80, falloff);
    storef32(at + 84, 1.0f);  // constant attenuation
    storef32(at + 96, theta);
    storef32(at + 100, phi);
}

// A white material without ambient or emission.
void white_material() {
    for (int i = 0; i < 17; ++i) storef32(kBlock + 0x100 + 4 * i, i < 4 ? 1.0f : 0.0f);
    call_guest_stdcall(gva::GfxSetMaterial, {kBlock + 0x100});
}

}  // namespace

// The engine's spot lights: both cone angles twice the light's angle (a hard edge), or an inner
// angle of 0 (intensity falling to the edge). The library sends the cone, and the fixed-function
// transform lights a spot as a local light at its place, inside its cone or not. A spot at the
// origin looks along +z; vertices at (x, 0, 10) face it, so n.L = rho = 10 / |(x, 0, 10)|, and
// from x = 4 on they lie outside the cone.
TEST_F(GfxTransform, SpotLightsLightAsLocalLightsWhateverTheirCone) {
    const float half = 0.3f, cos_half = std::cos(half);
    const float diffuse[3] = {0.8f, 0.6f, 0.4f}, origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    white_material();
    render_state(93, 1);
    render_state(106, 0);
    struct Case {
        const char* name;
        float theta, falloff;
    };
    const Case cases[] = {
        {"hard edge", 2 * half, 1.0f},
        {"soft edge, linear", 0.0f, 1.0f},
        {"soft edge, squared", 0.0f, 2.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        put_light(kBlock, 2, diffuse, origin, axis, k.falloff, k.theta, 2 * half);
        ASSERT_EQ(call_guest_stdcall(gva::GfxSetLight, {0, kBlock}), 0u);
        ASSERT_EQ(call_guest_stdcall(gva::GfxLightEnable, {0, 1}), 0u);
        for (const float x : {0.0f, 2.0f, 3.0f, 4.0f}) {
            draw_one_point_from_a_stream(*this, 0x012, {fbits(x), 0, fbits(10.0f), 0, 0, fbits(-1.0f)}, 24);
            const float rho = 10.0f / std::sqrt(x * x + 100.0f);
            float got[4];
            ASSERT_EQ(ffp_light_vertex(0, got), 1);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], diffuse[c] * rho, 1e-5f) << "x " << x << " channel " << c;
        }
        EXPECT_EQ(shadow(0x03BC) & 3, 3u) << "light 0 a spot";
        EXPECT_FLOAT_EQ(f32_from_bits(shadow(0x1040)), cos_half) << "the cone's outer cosine is sent";
    }
}

// Stage coordinates through the stage's matrix (the title's rows, the missing component 1) and
// generated from the eye-space normal.
TEST_F(GfxTransform, TextureTransformsAndGeneratedCoordinatesReachEachStage) {
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0.25f, -0.5f, 1, 0, 0, 0, 0, 1};
    const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float project[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    struct Case {
        const char* name;
        uint32_t stage, index, flags;
        const float* m;
        float want[3];  // u, v, and q, the divisor of the lookup (1 when not projected)
    };
    // Coordinates (0.5, 0.25) of set 0, normal (0, 0.6, 0.8).
    const Case cases[] = {
        {"no transform", 0, 0, 0, shift, {0.5f, 0.25f, 1}},
        {"shifted", 0, 0, 2, shift, {0.75f, -0.25f, 1}},
        {"scaled on stage 2", 2, 0, 2, scale, {1.0f, 0.75f, 1}},
        {"eye-space normal", 1, 0x10000, 0, shift, {0.0f, 0.6f, 1}},
        {"eye-space normal, its z through the shift's third row", 3, 0x10000, 3, shift, {0.2f, 0.2f, 1}},
        {"normal projected by its z", 1, 0x10000, 0x103, project, {0.0f, 0.6f, 0.4f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set_transform(2 + k.stage, k.m);
        stage_state(k.stage, 28, k.index);
        stage_state(k.stage, 21, k.flags);
        draw_one_point_from_a_stream(*this, 0x112,
                                     {fbits(1), fbits(2), fbits(3), 0, fbits(0.6f), fbits(0.8f), fbits(0.5f), fbits(0.25f)},
                                     32);
        TransformedVertex tv;
        ASSERT_EQ(ffp_transform_vertex(0, &tv), 1);
        const float* t = tv.f + tv::kTex + 4 * k.stage;
        EXPECT_NEAR(t[0], k.want[0], 1e-6f);
        EXPECT_NEAR(t[1], k.want[1], 1e-6f);
        EXPECT_NEAR(t[3], k.want[2], 1e-6f) << "projected: the last counted output divides";
        stage_state(k.stage, 21, 0);
        stage_state(k.stage, 28, k.stage);
    }

    // The same flags over a set of three components: the shift's third row now takes w, and the
    // fourth (0) stands for the missing 1.
    set_transform(2, shift);
    stage_state(0, 21, 2);
    draw_one_point_from_a_stream(*this, 0x102, {0, 0, 0, fbits(0.5f), fbits(0.25f)}, 20);
    draw_one_point_from_a_stream(*this, 0x10102, {0, 0, 0, fbits(0.5f), fbits(0.25f), fbits(2.0f)}, 24);
    TransformedVertex tv;
    ASSERT_EQ(ffp_transform_vertex(0, &tv), 1);
    EXPECT_NEAR(tv.f[tv::kTex + 0], 0.5f + 2.0f * 0.25f, 1e-6f);
    EXPECT_NEAR(tv.f[tv::kTex + 1], 0.25f - 2.0f * 0.5f, 1e-6f);
}
