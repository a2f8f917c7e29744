// Near-plane clipping in homogeneous space.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/gpu/clip.h"
#include "tests/gpu/raster_fixture.h"

namespace {
// Stores the triangles the clipper emits, in order. clip_near_triangle hands each result to
// collect, whose untyped context argument is a pointer to this struct, so every test passes the
// address of its own Collected and then inspects tris.
struct Collected {
    std::vector<std::array<TransformedVertex, 3>> tris;
};
void collect(const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c, void* ctx) {
    static_cast<Collected*>(ctx)->tris.push_back({a, b, c});
}

TransformedVertex vtx(float x, float y, float z, float w, float red = 0) { return make_vertex(x, y, z, w, red, 0, 0, 0); }

TEST(ClipTest, TrianglesInFrontPassUnchanged) {
    Collected out;
    const TransformedVertex a = vtx(1, 2, 0.5f, 2), b = vtx(3, 4, 0.5f, 1), c = vtx(5, 6, 0.5f, 1);
    EXPECT_EQ(clip_near_triangle(a, b, c, 0.0f, true, collect, &out), ClipResult::kDrawn);
    ASSERT_EQ(out.tris.size(), 1u);
    // A bytewise match means a triangle wholly in front is passed on as it came, with no rounding
    // from a trip through clip space.
    EXPECT_EQ(std::memcmp(&out.tris[0][0], &a, sizeof(a)), 0);
}

TEST(ClipTest, OneVertexBehindGivesTwoTriangles) {
    Collected out;
    // Screen positions; the third vertex has w = -1 (behind the eye).
    const TransformedVertex a = vtx(0, 0, 0.5f, 1, 0), b = vtx(8, 0, 0.5f, 1, 0), c = vtx(0, 8, 0.5f, -1, 1);
    EXPECT_EQ(clip_near_triangle(a, b, c, 0.0f, false, collect, &out), ClipResult::kDrawn);
    ASSERT_EQ(out.tris.size(), 2u);
    // Cutting one corner off leaves a quad, hence two triangles, and no vertex at or behind the
    // eye may remain in either.
    for (const auto& t : out.tris)
        for (const TransformedVertex& v : t) EXPECT_GT(v.f[3], 0.0f);
    // The new vertices sit on w = 0.001 and carry the colour interpolated in clip space:
    // d = w - 0.001 is 0.999 at a and -1.001 at c, so t = 0.999 / 2.
    const TransformedVertex& cut = out.tris[0][2];
    // w must be exactly the plane's value, while the colour may differ by rounding. Since a and b
    // share the same w and red, a cut on either edge to c gives these numbers.
    EXPECT_EQ(cut.f[3], 0.001f);
    EXPECT_FLOAT_EQ(cut.f[4], 0.999f / 2.0f);
}

TEST(ClipTest, TwoVerticesBehindGiveOneTriangle) {
    Collected out;
    EXPECT_EQ(clip_near_triangle(vtx(0, 0, 0.5f, 1), vtx(8, 0, 0.5f, -1), vtx(0, 8, 0.5f, -1), 0, false, collect, &out),
              ClipResult::kDrawn);
    EXPECT_EQ(out.tris.size(), 1u);
}

TEST(ClipTest, EverythingBehindIsDroppedBehindTheEye) {
    Collected out;
    // Two of the w values are positive but below 0.001, so they count as behind: 0.0009 - 0.001 is
    // still negative.
    EXPECT_EQ(clip_near_triangle(vtx(0, 0, 0.5f, 0.0005f), vtx(8, 0, 0.5f, -1), vtx(0, 8, 0.5f, 0.0009f), 0, true,
                                 collect, &out),
              ClipResult::kBehindEye);
    EXPECT_TRUE(out.tris.empty());
}

TEST(ClipTest, TheZPlaneClipsOnlyWhenSwitchedOn) {
    // z below k = 0.25 at one vertex, every w positive.
    const TransformedVertex a = vtx(0, 0, 0.1f, 1), b = vtx(8, 0, 0.5f, 1), c = vtx(0, 8, 0.5f, 1);
    Collected off, on;
    clip_near_triangle(a, b, c, 0.25f, false, collect, &off);
    // With the z plane off, the vertex at z = 0.1 comes through uncut although it lies below k.
    ASSERT_EQ(off.tris.size(), 1u);
    EXPECT_EQ(off.tris[0][0].f[2], 0.1f);
    clip_near_triangle(a, b, c, 0.25f, true, collect, &on);
    ASSERT_EQ(on.tris.size(), 2u);
    for (const auto& t : on.tris)
        for (const TransformedVertex& v : t) EXPECT_GE(v.f[2], 0.25f - 1e-7f);
}

TEST(ClipTest, NonFiniteDistancesDropSilently) {
    Collected out;
    EXPECT_EQ(clip_near_triangle(vtx(0, 0, 0.5f, NAN), vtx(8, 0, 0.5f, 1), vtx(0, 8, 0.5f, 1), 0, false, collect, &out),
              ClipResult::kDroppedNonFinite);
    // The infinity is in z, so the z plane is switched on here. The collector is shared with the
    // NaN call, so the final check covers both.
    EXPECT_EQ(clip_near_triangle(vtx(0, 0, INFINITY, 1), vtx(8, 0, 0.5f, 1), vtx(0, 8, 0.5f, 1), 0, true, collect, &out),
              ClipResult::kDroppedNonFinite);
    EXPECT_TRUE(out.tris.empty());
}
}  // namespace
