// The light routines of the lighting node against double-precision references of their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/title/engine/render/lighting_fixture.h"

using namespace light_test;

namespace {
constexpr std::array<V3, 4> kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
constexpr Colour kBase{10, 20, 30, 40};

float ulps_apart(float a, float b) {
    if (a == b) return 0;
    return std::fabs(a - b) / std::nextafter(std::max(std::fabs(a), std::fabs(b)), INFINITY) * (1 << 23);
}
// Each channel of vertex i within `ulps` of the expected sums.
void expect_colour(unsigned i, Colour want, float ulps = 4) {
    const Colour got = lit_colour(i);
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(ulps_apart((&got.r)[c], (&want.r)[c]), ulps)
            << "vertex " << i << " channel " << c << ": " << (&got.r)[c] << " vs " << (&want.r)[c];
}
Colour plus(Colour base, Colour light, double t) {
    return {f32_round(base.r + light.r * t), f32_round(base.g + light.g * t), f32_round(base.b + light.b * t), base.a};
}

// The point and spot formulas in double, with their single roundings: L, d2, dist, and the
// light's per-call values.
struct Positioned {
    V3 p, d{0, 0, 1};
    double r2, invr, k, cone = 0;
    int kind = 128;
    double t(V3 v, V3 n) const {
        const V3 l{f32_round(p.x - v.x), f32_round(p.y - v.y), f32_round(p.z - v.z)};
        const double nl = n.x * l.x + n.y * l.y + n.z * l.z;
        if (!(nl > 0)) return 0;
        const double d2 = f32_round(l.x * l.x + l.y * l.y + l.z * l.z);
        if (!(d2 < r2)) return 0;
        const double dist = std::sqrt(static_cast<float>(d2));
        const double dist_f = static_cast<float>(dist);
        double t = nl * k * ((dist_f > 0 ? 1 / dist_f : 0) - invr);
        if (kind == 128) return t;
        const double a = d.x * l.x + d.y * l.y + d.z * l.z;
        if (!(cone * dist_f > a)) return 0;
        if (kind == 130) {
            const double e = cone * dist_f + dist_f;
            if (e > 0) {
                const double s = (f32_round(a) + dist_f) / e;
                t *= 1 - s * s;
            }
        }
        return t;
    }
};
}  // namespace

TEST_F(LightTest, AmbientLightsRaiseEveryVisitedVertexByTheCoefficientAndScale) {
    set_vertices({{{{0, 0, 0}, {0, 0, 1}}}, {{{0, 0, 0}, {0, 0, 1}}}}, kBase);
    set_coeffs(0.5f, 9.0f, 9.0f);
    make_light(0, 2, {0.4f, 0.4f, 0.4f, 1}, true);
    apply(gva::EngLightApplyAmbient, light(0));
    const double t = f32_round(0.4f * 255.0 * 0.5);
    for (unsigned i = 0; i < 2; ++i) expect_colour(i, {f32_round(10 + t), f32_round(20 + t), f32_round(30 + t), 40});
    EXPECT_EQ(opens[2], 1u);

    set_vertices({{{{0, 0, 0}, {0, 0, 1}}}});
    make_light(1, 2, {1, 0.5f, 0, 1});
    apply(gva::EngLightApplyAmbient, light(1));
    const Colour c = lit_colour(0);
    EXPECT_FLOAT_EQ(c.r, 0.5f * kScale);
    EXPECT_FLOAT_EQ(c.g, 0.25f * kScale);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 0.0f);
}

TEST_F(LightTest, AStepListVisitsOnlyTheVerticesItNamesAndNeverRunsPastTheArrays) {
    std::vector<std::array<V3, 2>> v(8, {{{0, 0, 0}, {0, 0, 1}}});
    set_vertices(v);
    set_steps({2, 1, 3});
    make_light(0, 2, {1, 1, 1, 1});
    apply(gva::EngLightApplyAmbient, light(0));
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(lit_colour(i).r != 0, i == 2 || i == 3 || i == 6) << i;

    set_vertices(v);
    set_steps({6, 1, 200, 1});
    apply(gva::EngLightApplyAmbient, light(0));
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(lit_colour(i).r != 0, i == 6 || i == 7) << i;
    EXPECT_EQ(loadf32(lit(8) + 16), 0.0) << "nothing written past the array";
}

TEST_F(LightTest, DirectionalLightsFollowTheCosineInObjectSpace) {
    // The light's at row points down -z; the direction factor -1 makes it light normals along +z.
    place_node(0, {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {5, 5, 5}}});
    set_vertices({{{{0, 0, 0}, {0, 0, 1}}},
                  {{{0, 0, 0}, {1, 0, 0}}},
                  {{{0, 0, 0}, {0, 0, -1}}},
                  {{{0, 0, 0}, {0, 0.6, 0.8}}},
                  {{{0, 0, 0}, {0, 0, NAN}}}},
                 kBase);
    make_light(0, 1, {1, 0.5f, 0.25f, 1}, false, 0);
    apply(gva::EngLightApplyDirectional, light(0));
    const double k = f32_round(0.75 * kScale);
    expect_colour(0, plus(kBase, {1, 0.5f, 0.25f, 1}, k));
    expect_colour(1, kBase);
    expect_colour(2, kBase);
    expect_colour(3, plus(kBase, {1, 0.5f, 0.25f, 1}, k * f32_round(0.8f)));
    expect_colour(4, kBase);  // an unordered d

    // Without a node nothing is added; the lit vertices are still opened.
    set_vertices({{{{0, 0, 0}, {0, 0, 1}}}}, kBase);
    opens = {};
    apply(gva::EngLightApplyDirectional, make_light(1, 1, {1, 1, 1, 1}, false, -1));
    expect_colour(0, kBase);
    EXPECT_EQ(opens[2], 1u);

    // A rotated object gets what an identity object gets with the rotated normal.
    const double c = std::cos(0.7), s = std::sin(0.7);
    set_object_matrix({{{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {1, 2, 3}}}, false);
    call_guest(0x1A519B, {kInverse, kObject + 16});
    const V3 n{0.6, 0, 0.8};
    set_vertices({{{{0, 0, 0}, n}}}, kBase);
    place_node(0, {{{1, 0, 0}, {0, 0, 1}, {-c, -s, 0}, {0, 0, 0}}});
    apply(gva::EngLightApplyDirectional, light(0), kInverse);
    // World direction (c, s, 0) after the factor; the normal turned is (0.6 c, 0.6 s, 0.8).
    expect_colour(0, plus(kBase, {1, 0.5f, 0.25f, 1}, k * 0.6), 64);
}

TEST_F(LightTest, PointLightsFadeLinearlyToTheirRadius) {
    place_node(0, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 4}}});
    make_light(0, 128, {1, 1, 1, 1}, true, 0, 4.0f);
    set_vertices({{{{0, 0, 4}, {0, 0, 1}}},   // at the light
                  {{{0, 0, 2}, {0, 0, 1}}},   // at r / 2, facing it
                  {{{0, 0, 0}, {0, 0, 1}}},   // exactly at r
                  {{{0, 0, 2}, {1, 0, 0}}}},  // perpendicular
                 kBase);
    apply(gva::EngLightApplyPoint, light(0));
    const double k = f32_round(0.75 * f32_round(1.0 * kScale));
    expect_colour(0, kBase);
    expect_colour(1, {f32_round(10 + k / 2), f32_round(20 + k / 2), f32_round(30 + k / 2), 40});
    expect_colour(2, kBase);
    expect_colour(3, kBase);

    // An empty walk still opens the lit vertices and reads the node's matrix.
    set_vertices({});
    opens = {};
    matrix_reads = 0;
    apply(gva::EngLightApplyPoint, light(0));
    EXPECT_EQ(opens[2], 1u);
    EXPECT_GE(matrix_reads, 1u);
    // A point light without a node adds nothing.
    set_vertices({{{{0, 0, 2}, {0, 0, 1}}}}, kBase);
    apply(gva::EngLightApplyPoint, make_light(1, 128, {1, 1, 1, 1}, true, -1, 4.0f));
    expect_colour(0, kBase);
}

TEST_F(LightTest, AUniformlyScaledObjectIsLitAsTheSameGeometryUnscaled) {
    // World: light at (0, 0, 6), radius 8; a vertex at world (0, 0, 2) facing up.
    place_node(0, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 6}}});
    make_light(0, 128, {1, 0.5f, 0.25f, 1}, false, 0, 8.0f);
    set_vertices({{{{0, 0, 2}, {0, 0, 1}}}});
    apply(gva::EngLightApplyPoint, light(0));
    const Colour plain = lit_colour(0);
    // The same vertex in an object scaled by 2: object position (0, 0, 1).
    set_object_matrix({{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}}}, false);
    call_guest(0x1A519B, {kInverse, kObject + 16});
    set_vertices({{{{0, 0, 1}, {0, 0, 1}}}});
    apply(gva::EngLightApplyPoint, light(0), kInverse, 0.5f);
    const Colour scaled = lit_colour(0);
    EXPECT_LE(ulps_apart(scaled.r, plain.r), 4);
    EXPECT_LE(ulps_apart(scaled.g, plain.g), 4);
    EXPECT_GT(plain.r, 0);
}

TEST_F(LightTest, SpotLightsCutThePointLightToTheirCone) {
    // Light at the origin opening along +z (its at row), radius 10, cone cos 0.6.
    place_node(0, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}});
    const float cone = -0.6f;
    for (uint8_t kind : {129, 130}) make_light(kind - 129, kind, {1, 1, 1, 1}, true, 0, 10.0f, cone);
    const double k = f32_round(0.75 * f32_round(1.0 * kScale));
    const std::vector<std::array<V3, 2>> v = {
        {{{0, 0, 5}, {0, 0, -1}}},       // on the axis
        {{{0, 0, 10}, {0, 0, -1}}},      // on the radius
        {{{4, 0, 3}, {-0.8, 0, -0.6}}},  // on the cone's surface: a = c dist = -3
        {{{0, 0, 5}, {1, 0, 0}}},        // perpendicular
        {{{3, 0, 0}, {-1, 0, 0}}},       // beside the light
    };
    for (unsigned i = 0; i < 2; ++i) {
        set_vertices(v, kBase);
        apply(i == 0 ? gva::EngLightApplySpot : gva::EngLightApplySpotFalloff, light(i));
        const double t = 5 * k * (1 / 5.0 - 1 / 10.0);  // the falloff factor is 1 on the axis
        expect_colour(0, {f32_round(10 + t), f32_round(20 + t), f32_round(30 + t), 40});
        for (unsigned j = 1; j < 5; ++j) expect_colour(j, kBase);
    }

    // Cone value 0: the half-space in front passes, with 1 - (1 + a / dist) squared in the falloff.
    Positioned ref{{0, 0, 0}, {0, 0, 1}, 100, 0.1, k, 0, 130};
    make_light(2, 130, {1, 1, 1, 1}, true, 0, 10.0f, 0.0f);
    set_vertices({{{{3, 0, 4}, {-0.6, 0, -0.8}}}, {{{3, 0, -4}, {-0.6, 0, 0.8}}}}, kBase);
    apply(gva::EngLightApplySpotFalloff, light(2));
    const double t0 = ref.t({3, 0, 4}, {-0.6, 0, -0.8});
    EXPECT_NEAR(t0, 5 * k * (1 / 5.0 - 0.1) * (1 - (1 - 4 / 5.0) * (1 - 4 / 5.0)), 1e-3);
    expect_colour(0, {f32_round(10 + t0), f32_round(20 + t0), f32_round(30 + t0), 40});
    expect_colour(1, kBase);
    // A spot light without a node adds nothing.
    set_vertices(v, kBase);
    apply(gva::EngLightApplySpotFalloff, make_light(4, 130, {1, 1, 1, 1}, true, -1, 10.0f, cone));
    expect_colour(0, kBase);

    // Cone value -1: off the axis nothing passes.
    make_light(3, 129, {1, 1, 1, 1}, true, 0, 10.0f, -1.0f);
    set_vertices({{{{0.01, 0, 5}, {0, 0, -1}}}}, kBase);
    apply(gva::EngLightApplySpot, light(3));
    expect_colour(0, kBase);
}

TEST_F(LightTest, ASpotAxisIsRenormalisedOnlyWithAnInverse) {
    // An at row of length 2 and a cone of cos 0.7: a vertex 50 degrees off the axis lies outside
    // the cone (cos 50 = 0.64), but without an inverse the doubled axis lets it in (1.29 > 0.7).
    place_node(0, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0, 0, 0}}});
    make_light(0, 129, {1, 1, 1, 1}, true, 0, 10.0f, -0.7f);
    const double ang = 50 * M_PI / 180;
    const V3 pos{5 * std::sin(ang), 0, 5 * std::cos(ang)};
    const V3 n{-std::sin(ang), 0, -std::cos(ang)};
    set_vertices({{{pos, n}}}, kBase);
    apply(gva::EngLightApplySpot, light(0));
    EXPECT_GT(lit_colour(0).r, kBase.r) << "the doubled axis widens the cone";
    set_object_matrix(kIdentity, false);
    call_guest(0x1A519B, {kInverse, kObject + 16});
    set_vertices({{{pos, n}}}, kBase);
    apply(gva::EngLightApplySpot, light(0), kInverse, 1.0f);
    expect_colour(0, kBase);
}

TEST_F(LightTest, PositionedLightsMatchTheirFormulasOverRandomVertices) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> pos(-6, 6), dir(-1, 1);
    place_node(0, {{{1, 0, 0}, {0, 1, 0}, {0.36, 0.48, 0.8}, {0.5, -0.25, 1}}});
    const double k = f32_round(0.75 * f32_round(1.0 * kScale));
    for (uint32_t control : {0x027Fu, 0x007Fu}) {
        for (int kind : {128, 129, 130}) {
            make_light(0, static_cast<uint8_t>(kind), {1, 1, 1, 1}, true, 0, 7.5f, -0.3f);
            Positioned ref{{0.5, -0.25, 1}, {0.36, 0.48, 0.8}, f32_round(7.5 * 7.5), f32_round(1 / 7.5), k, -0.3, kind};
            std::vector<std::array<V3, 2>> v;
            for (int i = 0; i < 64; ++i) {
                V3 n{dir(rng), dir(rng), dir(rng)};
                const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                v.push_back({{{f32_round(pos(rng)), f32_round(pos(rng)), f32_round(pos(rng))},
                              {f32_round(n.x / len), f32_round(n.y / len), f32_round(n.z / len)}}});
            }
            set_vertices(v, kBase);
            cpu.x87_control = control;
            apply(kind == 128   ? gva::EngLightApplyPoint
                  : kind == 129 ? gva::EngLightApplySpot
                                : gva::EngLightApplySpotFalloff,
                  light(0));
            unsigned lit_count = 0;
            for (unsigned i = 0; i < v.size(); ++i) {
                const double t = ref.t(v[i][0], v[i][1]);
                lit_count += t > 0;
                const Colour got = lit_colour(i);
                EXPECT_LE(ulps_apart(got.r, f32_round(10 + t)), 8) << kind << " vertex " << i;
                EXPECT_EQ(got.a, 40.0f);
            }
            EXPECT_GT(lit_count, 2u) << kind;
        }
    }
}

TEST_F(LightTest, TheTitleConstantsAreReadWhereTheyLie) {
    place_node(0, {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 4}}});
    set_vertices({{{{0, 0, 2}, {0, 0, 1}}}});
    const GuestVa ambient = make_light(0, 2, {1, 1, 1, 1}, true);
    const GuestVa directional = make_light(1, 1, {1, 1, 1, 1}, true, 0);
    const GuestVa point = make_light(2, 128, {1, 1, 1, 1}, true, 0, 4.0f);
    auto red_after = [&](GuestVa routine, GuestVa l) {
        set_vertices({{{{0, 0, 2}, {0, 0, 1}}}});
        apply(routine, l);
        return lit_colour(0);
    };
    const float a = red_after(gva::EngLightApplyAmbient, ambient).r;
    const float d = red_after(gva::EngLightApplyDirectional, directional).r;
    const float p = red_after(gva::EngLightApplyPoint, point).r;
    storef32(eng_lighting::kLightingScale, 2 * kScale);
    EXPECT_FLOAT_EQ(red_after(gva::EngLightApplyAmbient, ambient).r, 2 * a);
    storef32(eng_lighting::kDirectionFactor, 0.5f * kDirection);
    EXPECT_FLOAT_EQ(red_after(gva::EngLightApplyDirectional, directional).r, d);  // 2 x scale, 1/2 x direction
    storef32(eng_lighting::kOne, 0.5f);
    EXPECT_FLOAT_EQ(red_after(gva::EngLightApplyAmbient, ambient).r, a) << "grey: one x t";
    storef32(eng_lighting::kOne, 1.0f);
    storef32(eng_lighting::kZero, -1.0f);
    const Colour z = red_after(gva::EngLightApplyAmbient, ambient);
    EXPECT_FLOAT_EQ(z.a, -2 * a) << "alpha: zero x t";
    (void)p;
}
