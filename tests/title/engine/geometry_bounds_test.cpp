/*
 * Checks the guest's bounding spheres at three levels: a morph target's from its positions, a
 * model's local one blended from two targets, and its world one through the node's matrix. Results
 * are compared for exact equality, often under both x87 precision settings, so expected values are
 * either exactly representable or computed with matching rounding. Flags on the model carry the
 * state between levels: the local update marks the world sphere stale, and the world request
 * clears that mark.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/title/engine/geometry_fixture.h"

using namespace eng_world;

namespace {
// Bits 8 and 9 of the x87 control word select the precision, 00 for single and 10 for double; the
// low bits mask the exceptions.
constexpr uint16_t kPcSingle = 0x007F, kPcDouble = 0x027F;
constexpr GuestVa kSphere = engine_test::kScratch + 0x200;
constexpr GuestVa kModel = engine_test::kScratch + 0x300;

// The sphere the routine must give, computed on the host with the rounding of each precision:
// every stored value a float, the sums of the squares in double under double precision.
std::vector<float> expected_sphere(const std::vector<float>& p, float k, float threshold, float f, bool single) {
    float lo[3], hi[3], c[3];
    // Both corners start from the first point, so p must hold at least one.
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = p[a];
    for (size_t i = 0; i < p.size(); i += 3)
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[i + a]), hi[a] = std::max(hi[a], p[i + a]);
    for (int a = 0; a < 3; ++a) c[a] = single ? (hi[a] + lo[a]) * k : float((double(hi[a]) + lo[a]) * k);
    float m = 0;
    for (size_t i = 0; i < p.size(); i += 3) {
        const float dx = p[i] - c[0], dy = p[i + 1] - c[1], dz = p[i + 2] - c[2];
        const float q = single ? (dx * dx + dy * dy) + dz * dz
                               : float((double(dx) * dx + double(dy) * dy) + double(dz) * dz);
        if (q > m) m = q;
    }
    // One expression serves both modes, because a float's root rounded to double and then to float
    // equals the root rounded straight to float.
    const float r = m > threshold ? float(std::sqrt(double(m))) : m;
    return {c[0], c[1], c[2], single ? r * f : float(double(r) * f)};
}
}  // namespace

class GeometryBoundsTest : public GeometryTest {
protected:
    GuestVa geometry_with(const std::vector<float>& p) {
        const GuestVa g = create(static_cast<int32_t>(p.size() / 3), 0, 0);
        for (size_t i = 0; i < p.size(); ++i) storef32(positions(g, 0) + 4 * static_cast<uint32_t>(i), p[i]);
        return g;
    }
    std::vector<float> sphere_of(GuestVa g, uint16_t pc) {
        cpu.x87_control = pc;
        EXPECT_EQ(call_guest(gva::EngGeometryCalcBoundingSphere, {morph(g, 0), kSphere}), morph(g, 0));
        cpu.x87_control = kPcDouble;
        return floats(kSphere, 4);
    }
    // A model record on geometry g with blend indexes a, b and factor position x scale.
    void model(GuestVa g, int16_t a, int16_t b, float pos, float scale, GuestVa node = 0) {
        test_guest_clear(kModel, 100);
        store32(kModel + kModelGeometry, g);
        store32(kModel + kModelNode, node);
        store16(kModel + kModelBlendFrom, static_cast<uint16_t>(a));
        store16(kModel + kModelBlendTo, static_cast<uint16_t>(b));
        storef32(kModel + kModelBlendPos, pos);
        storef32(kModel + kModelBlendScale, scale);
        // The value 3 sets both low bits; the local update must clear bit 1 and leave bit 0,
        // giving 1.
        store32(kModel + kModelMorphFlags, 3);
    }
};

TEST_F(GeometryBoundsTest, TargetSphereIsTheBoxCentreAndTheLargestDistance) {
    // A factor of 0.25 instead of 0.5 puts the centre at (0 + 2) x 0.25 = 0.5, off the midpoint,
    // which shows that the routine reads the factor from guest memory.
    storef32(kCentreFactor, 0.25f);
    const GuestVa two = geometry_with({0, 0, 0, 2, 0, 0});
    // Centre 2k; radius f x max(|2k|, |2 - 2k|).
    for (uint16_t pc : {kPcSingle, kPcDouble})
        EXPECT_EQ(sphere_of(two, pc), (std::vector<float>{0.5f, 0, 0, 1.5f * geometry_test::kRadiusFactor}));

    storef32(kCentreFactor, 0.5f);
    const std::vector<float> p = {0.1f, -3.7f, 2.2f, 1.3f, 0.33f, -0.9f, -2.05f, 1.1f, 0.7f, 0.01f, 0.02f, 5.5f};
    const GuestVa g = geometry_with(p);
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        SCOPED_TRACE(pc);
        EXPECT_EQ(sphere_of(g, pc), expected_sphere(p, 0.5f, 0.0f, geometry_test::kRadiusFactor, pc == kPcSingle));
    }
    // At or below the threshold the squared distance stands in for the radius.
    storef32(kSqrtThreshold, 4.0f);
    EXPECT_EQ(sphere_of(two, kPcDouble), (std::vector<float>{1, 0, 0, 1 * geometry_test::kRadiusFactor}));
    // Centre 3 and squared distance 9, above the threshold of 4, so the root is taken and gives 3.
    const GuestVa four = geometry_with({0, 0, 0, 6, 0, 0});
    EXPECT_EQ(sphere_of(four, kPcDouble), (std::vector<float>{3, 0, 0, 3 * geometry_test::kRadiusFactor}));

    // No positions: no box to start from, the sphere is zero.
    const GuestVa none = create(0, 0, 0);
    put_floats(kSphere, {1, 1, 1, 1});
    EXPECT_EQ(sphere_of(none, kPcDouble), std::vector<float>(4, 0.0f));
    for (GuestVa x : {two, g, four, none}) call_guest(gva::EngGeometryDestroy, {x});
}

TEST_F(GeometryBoundsTest, LocalSphereFollowsTheBlendIndexes) {
    const GuestVa g = create(1, 0, 0);
    call_guest(gva::EngGeometryAddMorphTarget, {g});
    put_floats(morph(g, 0) + kMtSphere, {0, 0, 0, 1});
    put_floats(morph(g, 1) + kMtSphere, {2, 4, -6, 3});
    // The fraction is pos x scale, so {0, 1, 1.0, 0.25} moves a quarter of the way and gives the
    // radius 1 + (3 - 1) x 0.25 = 1.5. Only targets 0 and 1 exist; when either index is outside
    // that range, target 0's sphere is used without blending. The -1 row shows this, since a blend
    // starting from target 0 would give {1, 2, -3, 2}.
    const struct {
        int16_t a, b;
        float pos, scale;
        std::vector<float> sphere;
    } cases[] = {
        {1, 1, 0.5f, 1.0f, {2, 4, -6, 3}},
        {0, 1, 0.5f, 1.0f, {1, 2, -3, 2}},
        {0, 1, 1.0f, 0.25f, {0.5f, 1, -1.5f, 1.5f}},
        {1, 0, 0.25f, 1.0f, {1.5f, 3, -4.5f, 2.5f}},
        {0, 2, 0.5f, 1.0f, {0, 0, 0, 1}},
        {2, 2, 0.5f, 1.0f, {0, 0, 0, 1}},
        {-1, 1, 0.5f, 1.0f, {0, 0, 0, 1}},
    };
    for (uint16_t pc : {kPcSingle, kPcDouble})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.a << ", " << c.b << " pc " << pc);
            model(g, c.a, c.b, c.pos, c.scale);
            cpu.x87_control = pc;
            call_guest_v(gva::EngModelUpdateLocalBoundingSphere, {kModel});
            cpu.x87_control = kPcDouble;
            EXPECT_EQ(floats(kModel + kModelLocalSphere, 4), c.sphere);
            EXPECT_EQ(load32(kModel + kModelMorphFlags), 1u);
            EXPECT_EQ(load8(kModel + kModelFlags3), 1u);
        }
    // Blending rounds each step to single: a + (b - a) x f with f = pos x scale.
    put_floats(morph(g, 1) + kMtSphere, {0.1f, 0.2f, 0.3f, 1.7f});
    model(g, 0, 1, 0.3f, 0.7f);
    call_guest_v(gva::EngModelUpdateLocalBoundingSphere, {kModel});
    const float f = 0.3f * 0.7f;
    // The control word is double here, so the fraction is rounded to float first and the rest is
    // rounded once, when the result is stored.
    EXPECT_EQ(loadf32(kModel + kModelLocalSphere + 12), float(1.0 + (double(1.7f) - 1.0) * f));
    EXPECT_EQ(loadf32(kModel + kModelLocalSphere + 4), float(double(0.2f) * f));

    // Without a geometry nothing happens.
    model(0, 0, 0, 0, 0);
    call_guest_v(gva::EngModelUpdateLocalBoundingSphere, {kModel});
    EXPECT_EQ(load32(kModel + kModelMorphFlags), 3u);
    call_guest(gva::EngGeometryDestroy, {g});
}

TEST_F(GeometryBoundsTest, WorldSphereThroughTheNodeOnlyWhenOutOfDate) {
    const GuestVa g = create(1, 0, 0);
    put_floats(morph(g, 0) + kMtSphere, {1, 2, 3, 4});
    // Three rows for the axes and a fourth for the position. The centre (1, 2, 3) becomes (-2, 1,
    // 3) after rotation and (8, 21, 33) after adding (10, 20, 30).
    const float ortho[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
    const GuestVa n0 = node(0, ortho, false, 0x03);
    model(g, 0, 0, 0, 1, n0);
    // The node is not dirty, so it is the model's pending local update that makes the first
    // request recompute; that happens under single precision, and the double-precision request
    // gets the stored result.
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        cpu.x87_control = pc;
        EXPECT_EQ(call_guest(gva::EngModelGetWorldBoundingSphere, {kModel}), kModel + kModelWorldSphere);
    }
    cpu.x87_control = kPcDouble;
    EXPECT_EQ(floats(kModel + kModelWorldSphere, 4), (std::vector<float>{8, 21, 33, 4}));
    EXPECT_EQ(world_matrix_calls, 1u) << "the second request had nothing to recompute";
    EXPECT_EQ(load8(kModel + kModelFlags3), 0u);

    // A dirty node recomputes; a non-orthonormal matrix scales the radius by its longest row.
    const float scaled[12] = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    const GuestVa n1 = node(1, scaled, true, 0);
    store32(kModel + kModelNode, n1);
    call_guest(gva::EngModelGetWorldBoundingSphere, {kModel});
    EXPECT_EQ(world_matrix_calls, 2u);
    EXPECT_EQ(floats(kModel + kModelWorldSphere, 4), (std::vector<float>{1, 4, 3, 8}));
    const float skew[12] = {1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    store32(kModel + kModelNode, node(2, skew, true, 0));
    call_guest(gva::EngModelGetWorldBoundingSphere, {kModel});
    EXPECT_EQ(loadf32(kModel + kModelWorldSphere + 12), float(std::sqrt(2.0) * 4));
    call_guest(gva::EngGeometryDestroy, {g});
}
