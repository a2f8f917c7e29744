// Scene models on triangle pairs: which triangles are examined, which pairs touch, the placement
// of each pair's model and the arguments of its creation.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/scene_models_fixture.h"
#include "title/engine/world/geometry_names.h"

namespace {
using namespace scene_models;
using match_test::GuestCall;

// Feeds small meshes to the routine that puts scene models on pairs of touching triangles, and
// checks which pairs it finds and where each model goes. mesh() writes vertices and triangles into
// guest memory, place() runs the routine, and the faked CreateSceneModel collects the positions in
// placed. apart() and separate() give triangles that do not touch; a test then copies one vertex
// over another to make a chosen pair meet.
struct Vertex {
    float x, y, z;
};

// CreateSceneModel is faked, so no list, file or table row is needed. Note that calls.clear() does
// not empty placed; a test that counts placements over several meshes has to clear it too.
class SceneModelPairs : public SceneModelTest {
protected:
    void SetUp() override {
        SceneModelTest::SetUp();
        calls.fake(gva::CreateSceneModel, 8, [this](const GuestCall& c) {
            // The position is copied during the call, as word 5 only points to it.
            placed.push_back({f(c.word(5)), f(c.word(5) + 4), f(c.word(5) + 8)});
            return 1u;
        });
        // Stands in for the engine's fetch: word 1 points to a triangle, and its three 16-bit
        // indices go to the addresses in words 2 to 4.
        calls.fake(gva::EngGeometryGetTriangleVertices, 5, [](const GuestCall& c) {
            for (uint32_t n = 0; n < 3; ++n) store16(c.word(2 + n), load16(c.word(1) + 2 * n));
            return c.word(0);
        });
    }
    // A model whose geometry has these vertices and triangles (count as given, default the size).
    GuestVa mesh(const std::vector<Vertex>& vertices, const std::vector<std::vector<uint16_t>>& triangles,
                 int32_t count = -1, bool with_frame = true) {
        const GuestVa m = alloc(0x80), g = alloc(0x70), frame = alloc(28);
        const GuestVa pos = alloc(12 * static_cast<uint32_t>(vertices.size()) + 4),
                      tri = alloc(8 * static_cast<uint32_t>(triangles.size()) + 8);
        store32(m + kModelGeometry, g);
        // The stored count may differ from the triangles written, which lets a test claim 0 or 1
        // for the same mesh.
        store32(g + 16, count < 0 ? static_cast<uint32_t>(triangles.size()) : static_cast<uint32_t>(count));
        store32(g + 44, tri);
        store32(g + 104, with_frame ? frame : 0);
        // Positions are reached through the frame, 12 bytes per vertex. A triangle takes 8 bytes,
        // with its indices in the first six.
        store32(frame + 20, pos);
        for (size_t v = 0; v < vertices.size(); ++v) {
            storef32(pos + 12 * v + 0, vertices[v].x);
            storef32(pos + 12 * v + 4, vertices[v].y);
            storef32(pos + 12 * v + 8, vertices[v].z);
        }
        for (size_t t = 0; t < triangles.size(); ++t)
            for (uint32_t n = 0; n < 3; ++n) store16(tri + 8 * t + 2 * n, triangles[t][n]);
        return m;
    }
    void place(GuestVa model, uint32_t m = 4) { call_guest_v(gva::PlaceSceneModelsAtTrianglePairs, {model, m}); }
    std::vector<std::vector<float>> placed;
};

// Vertices 3 i .. 3 i + 2 of separate triangles, each at its own places unless shared.
std::vector<Vertex> apart(uint32_t triangles) {
    std::vector<Vertex> v;
    // Vertex i lies at (i, 100 + i, 200 + i), so no two vertices coincide.
    for (uint32_t i = 0; i < 3 * triangles; ++i) v.push_back({static_cast<float>(i), 100.0f + i, 200.0f + i});
    return v;
}
std::vector<std::vector<uint16_t>> separate(uint32_t triangles) {
    std::vector<std::vector<uint16_t>> t;
    for (uint32_t i = 0; i < triangles; ++i)
        t.push_back({static_cast<uint16_t>(3 * i), static_cast<uint16_t>(3 * i + 1), static_cast<uint16_t>(3 * i + 2)});
    return t;
}

TEST_F(SceneModelPairs, FewerThanTwoTrianglesFetchNothingAndAQuadGivesOne) {
    for (const uint32_t n : {0u, 1u}) {
        calls.clear();
        place(mesh(apart(1), separate(1), static_cast<int32_t>(n)));
        EXPECT_EQ(calls.count(gva::EngGeometryGetTriangleVertices), 0u) << n;
        EXPECT_EQ(calls.count(gva::CreateSceneModel), 0u) << n;
    }
    // A quad: (0, 1, 2) and (2, 1, 3); the shared corners count twice.
    const std::vector<Vertex> quad = {{0, 0, 0}, {3, 0, 0}, {0, 6, 0}, {3, 6, 9}};
    calls.clear();
    place(mesh(quad, {{0, 1, 2}, {2, 1, 3}}), 4);
    ASSERT_EQ(placed.size(), 1u);
    // The corners in order are 0, 1, 2 and 2, 1, 3, giving sums of 9, 18 and 9. Divided by 3, with
    // y and z swapped and the old y negated, the model goes to (3, 3, -6).
    const float sx = 0 + 3 + 0 + 0 + 3 + 3, sy = 0 + 0 + 6 + 6 + 0 + 6, sz = 9;
    EXPECT_EQ(placed[0], (std::vector<float>{sx / 3.0f, sz / 3.0f, -(sy / 3.0f)}));
    const auto create = calls.of(gva::CreateSceneModel)[0];
    // The id comes from the row, so all models placed for one row share it: 20 x 4 = 80.
    EXPECT_EQ(create.word(0), 80u);  // 20 x the row
    EXPECT_EQ(create.word(1), 4u);
    EXPECT_EQ(create.word(2), 0x3DCCCCCDu);
    EXPECT_EQ(f(create.word(3)), 0.0f);
    EXPECT_EQ(f(create.word(3) + 4), 1.0f);
    EXPECT_EQ(f(create.word(3) + 8), 0.0f);
    EXPECT_EQ(create.word(4), 0u);
    EXPECT_EQ(create.word(6), 1u);
    EXPECT_EQ(create.word(7), 1u);
    // Triangle 0 is fetched for its scan and as the partner of triangle 1's; 1 is taken and scans not.
    EXPECT_EQ(calls.count(gva::EngGeometryGetTriangleVertices), 2u);
}

TEST_F(SceneModelPairs, TakenPartnersStartNoScanButAreStillPartnersOfLaterTriangles) {
    // Triangle 0 touches 1 and 2; triangle 3 touches 1 only.
    std::vector<Vertex> v = apart(4);
    v[3] = v[0];   // 1 meets 0
    v[6] = v[1];   // 2 meets 0
    v[10] = v[5];  // 3 meets 1
    place(mesh(v, separate(4)), 0);
    // Triangle 0 finds 1 and 2, which are then taken and start no scan. Triangle 3 is free, scans
    // and finds 1, which makes three pairs.
    EXPECT_EQ(placed.size(), 3u);
    for (const GuestCall& c : calls.of(gva::CreateSceneModel)) EXPECT_EQ(c.word(0), 0u);
}

TEST_F(SceneModelPairs, AnOddCountIgnoresTheLastAndMoreThanFortyIgnoreTheRest) {
    std::vector<Vertex> v = apart(3);
    // An odd count is rounded down to an even one, so three triangles are treated as two.
    v[6] = v[0];  // triangle 2 meets triangle 0, but is not examined with three
    place(mesh(v, separate(3)), 0);
    EXPECT_TRUE(placed.empty());
    std::vector<Vertex> many = apart(42);
    many[3 * 40] = many[0];  // triangle 40 meets triangle 0, beyond the forty
    calls.clear();
    place(mesh(many, separate(42)), 0);
    EXPECT_TRUE(placed.empty());
    // Each of the forty triangles is fetched once for its own scan and once as partner of the
    // other 39, and none is taken because no pair meets.
    EXPECT_EQ(calls.count(gva::EngGeometryGetTriangleVertices), 40u * 40u);
}

TEST_F(SceneModelPairs, PositionsNotIndicesDecideSignedZerosMeetAndANaNNever) {
    // The comparison is by float value. Zero equals minus zero although their bits differ, the
    // next float above 3 is already different, and NaN is not equal even to itself.
    const struct {
        Vertex a, b;
        bool touch;
    } cases[] = {{{0.0f, 1, 2}, {-0.0f, 1, 2}, true},
                 {{1, 2, 3}, {1, 2, std::nextafter(3.0f, 4.0f)}, false},
                 {{NAN, 2, 3}, {NAN, 2, 3}, false}};
    for (const auto& c : cases) {
        // Placements would otherwise carry over from the case before.
        placed.clear();
        std::vector<Vertex> v = apart(2);
        v[0] = c.a, v[3] = c.b;
        place(mesh(v, separate(2)), 0);
        EXPECT_EQ(placed.size(), c.touch ? 1u : 0u) << c.a.x << " " << c.b.z;
    }
}

TEST_F(SceneModelPairs, SixVerticesAtOnePointGiveTheSwappedScaledSum) {
    // Changing the divisor in guest memory shows that it is read from there. The six corners sum
    // to (6, 12, 18). Although each corner meets three others, the pair gives one model.
    storef32(kPairDivisor, 7.0f);
    place(mesh(std::vector<Vertex>(6, Vertex{1, 2, 3}), separate(2)), 0);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], (std::vector<float>{6.0f / 7.0f, 18.0f / 7.0f, -12.0f / 7.0f}));
}

TEST_F(SceneModelPairs, AGeometryWithoutAFrameGivesNothing) {
    // The two triangles are enough for a scan, so only the absent frame stops it before the first
    // fetch.
    place(mesh(apart(2), separate(2), -1, false), 0);
    EXPECT_EQ(calls.count(gva::EngGeometryGetTriangleVertices) + calls.count(gva::CreateSceneModel), 0u);
}
}  // namespace
