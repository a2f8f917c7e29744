// The scrolling panels: the mesh paired into quads, the quads' corners ordered and written as an
// immediate vertex buffer, the image bands, and the per-frame animation of the panels, the
// backdrop node and the spinning model.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/screens/scene_fixture.h"
#include "title/camera/camera_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/files/loader_names.h"
#include "title/screens/scene_names.h"

// Runs the title's panel routines as guest code on meshes written into guest memory, and checks
// what they leave there. The Panels fixture supplies a bump allocator over poisoned memory, a mesh
// reached through the chain of pointers the build follows, and helpers that read quads and
// vertices back. Triangles become paired quads, then ordered corners, then a vertex buffer, with
// the quad list and the buffer held in guest globals. Animation reuses the fixture, creates quads
// directly and calls the per-frame update. Pairing appends to the global list, so a test that
// wants a fresh build has to empty it first.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeOrthoNormalize, 0x1AF1EA)

using namespace scene;

namespace {
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;
constexpr GuestVa kHeap = 0x600000;
// A word that still holds kPoison after a call shows that the call left that allocated memory
// alone.
constexpr uint32_t kHeapBytes = 0x40000, kPoison = 0xCDCDCDCD;
// The mesh tables lie 0x4000 bytes apart inside the 0x20000 bytes that SetUp clears. At 8 bytes a
// triangle the first has room for 2048, and at 12 bytes a vertex the positions have room for 1365.
constexpr GuestVa kTris = 0x420000, kPositions = 0x424000, kNormals = 0x428000, kTexCoords = 0x42C000,
                  kColours = 0x430000;
constexpr GuestVa kList = 0x434000, kModel = 0x434100, kGeometry = 0x434200, kMorph = 0x434300;
constexpr GuestVa kDictionary = 0x434400, kPanelName = 0x434500, kFoundTexture = 0x434600;
constexpr uint32_t kSetupId = 5;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Tri = std::array<uint16_t, 3>;
using Quad8 = std::array<uint32_t, 8>;
struct Vec {
    float x, y, z;
};

class Panels : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        storef32(kOne, 1.0f);
        storef32(kZero, 0.0f);
        test_guest_clear(0x420000, 0x20000);
        for (GuestVa a = kHeap; a < kHeap + kHeapBytes; a += 4) store32(a, kPoison);
        // Hands out heap blocks in sequence, each size rounded up to 16, so a 120-byte quad moves
        // the heap by 128. The count rises before the comparison, which makes refuse_alloc
        // 1-based: 2 refuses the second request and 0 refuses none.
        log.fake(gva::TitleAlloc, [this](const CallLog::Call& c) -> uint32_t {
            if (++allocs == refuse_alloc) return 0;
            const GuestVa block = heap;
            heap += (c.arg[1] + 15) & ~15u;
            return block;
        });
        // Both answers are read from the fixture when the call happens, so a test can change them
        // after SetUp.
        log.fake(gva::SlotObjectGet, [this](const CallLog::Call&) { return dictionary; });
        log.fake(gva::EngTexDictFindTexture, [this](const CallLog::Call&) { return found; });
    }

    // A triangle takes 8 bytes: three 16-bit vertex indices, then a halfword this helper does not
    // write. Entries of an earlier, longer mesh stay in the table, so only the triangle count
    // given to the title bounds it.
    void put_tris(const std::vector<Tri>& tris) {
        for (size_t t = 0; t < tris.size(); ++t)
            for (uint32_t k = 0; k < 3; ++k) store16(kTris + 8 * static_cast<uint32_t>(t) + 2 * k, tris[t][k]);
    }
    uint32_t pair(const std::vector<Tri>& tris) {
        put_tris(tris);
        return call_guest(gva::PairTrianglesIntoQuads, {kTris, static_cast<uint32_t>(tris.size()), kPositions, 99});
    }
    // Follows the list from its head word through the next links to a zero, so the quads come out
    // in the order they were appended.
    std::vector<GuestVa> quads() const {
        std::vector<GuestVa> out;
        for (GuestVa q = load32(kPanelQuads); q != 0; q = load32(q + kPanelQuadNext)) out.push_back(q);
        return out;
    }
    // Words 0 and 1 are the two triangles, 2 to 4 are corner positions within the first and 5 to 7
    // within the second. For {0, 1, 2} and {2, 1, 3} the words 0 1 1 0 2 1 2 0 say that corner 1
    // of both is vertex 1, that corner 2 of the first and corner 0 of the second are vertex 2, and
    // that vertices 0 and 3 are not shared.
    static Quad8 pairing_of(GuestVa q) {
        Quad8 a;
        for (uint32_t k = 0; k < 8; ++k) a[k] = load32(q + 4 * k);
        return a;
    }
    std::vector<Quad8> pairings() const {
        std::vector<Quad8> out;
        for (const GuestVa q : quads()) out.push_back(pairing_of(q));
        return out;
    }

    // A panel mesh as the first model of list 0x3B6A24, in model coordinates (before the turn).
    void put_mesh(const std::vector<Vec>& positions, const std::vector<Tri>& tris, bool colours = true) {
        put_tris(tris);
        for (uint32_t v = 0; v < positions.size(); ++v) {
            put_floats(kPositions + 12 * v, {positions[v].x, positions[v].y, positions[v].z});
            put_floats(kNormals + 12 * v, {0.25f * v, -1.0f, 0.5f});
            // u identifies the vertex it came from. The 77.0 must not reach the buffer, because
            // the build takes v from the image band instead.
            put_floats(kTexCoords + 8 * v, {0.125f * (v + 1), 77.0f});
            // Byte b of vertex v is 0x11 * (b + 1) + v, so vertex 2 has 13 24 35 46, and both a
            // wrong byte order and a wrong vertex show.
            for (uint32_t b = 0; b < 4; ++b) store8(kColours + 4 * v + b, static_cast<uint8_t>(0x11 * (b + 1) + v));
        }
        store32(kList24, kList);
        store32(kList + kEntryModel, kModel);
        store32(kModel + kModelGeometry, kGeometry);
        store32(kGeometry + 16, static_cast<uint32_t>(tris.size()));
        store32(kGeometry + 20, static_cast<uint32_t>(positions.size()));
        store32(kGeometry + 44, kTris);
        store32(kGeometry + 48, colours ? kColours : 0);
        store32(kGeometry + 52, kTexCoords);
        store32(kGeometry + 104, kMorph);
        store32(kMorph + 20, kPositions);
        store32(kMorph + 24, kNormals);
        // The word at 0x48 is the texture name given to the look-up, and the one at 0x4C is the
        // number of images, which ends up in kPanelImageCount.
        SetupRecord r;
        r.words[kSetupGroupMode] = 2;
        r.words[0x48] = kPanelName;
        r.words[0x4C] = 4;
        put_setup(kSetupId, r);
        dictionary = kDictionary;
        found = kFoundTexture;
    }
    // The record is passed by an address 0x18 below the anchor from which its word offsets are
    // counted.
    uint32_t build() { return call_guest(gva::BuildPanelBatch, {kSetupId, setup_anchor(kSetupId) - 0x18}); }
    static GuestVa vertex(uint32_t n) { return load32(kPanelVertices) + kPanelVertexBytes * n; }
    // Vertex indices in their final order, bottom pair first and then top pair. A quad that has
    // not been ordered holds 0xFFFFFFFF in all four.
    static std::array<uint32_t, 4> corners(GuestVa q) {
        return {load32(q + kQuadCorners), load32(q + kQuadCorners + 4), load32(q + kQuadCorners + 8),
                load32(q + kQuadCorners + 12)};
    }

    // The next free address, from which a test can predict where the next block will land.
    GuestVa heap = kHeap;
    unsigned allocs = 0, refuse_alloc = 0;
    uint32_t dictionary = 0, found = 0;
};

// The upright rectangle BL 0, BR 1, TL 2, TR 3 in the plane y = depth (after the turn: z = -depth).
std::vector<Vec> rectangle(float depth, float x0 = 0, float bottom = 0) {
    // Width 4 and height 3. The height is in z until the build turns the mesh and moves it into y.
    return {{x0, depth, bottom}, {x0 + 4, depth, bottom}, {x0, depth, bottom + 3}, {x0 + 4, depth, bottom + 3}};
}

// The result is 1 when no triangle is left without a partner, which includes an empty mesh, and 0
// otherwise. Quads made before a failure stay in the list.
TEST_F(Panels, PairingCases) {
    struct Case {
        const char* what;
        std::vector<Tri> tris;
        uint32_t result;
        std::vector<Quad8> quads;
    };
    const Case cases[] = {
        {"the shared edge", {{0, 1, 2}, {2, 1, 3}}, 1, {{0, 1, 1, 0, 2, 1, 2, 0}}},
        {"no triangles", {}, 1, {}},
        {"an odd count", {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}}, 0, {{0, 1, 1, 0, 2, 1, 2, 0}}},
        {"an isolated triangle", {{0, 1, 2}, {7, 8, 9}, {2, 1, 3}}, 0, {{0, 2, 1, 0, 2, 1, 2, 0}}},
        // Three matches, the third at the last comparison: no pair, the search goes on.
        {"identical, same order", {{0, 1, 2}, {0, 1, 2}, {2, 1, 3}}, 0, {{0, 2, 1, 0, 2, 1, 2, 0}}},
        // The third match comes before the last comparison: the pairing stops at once.
        {"identical, rotated", {{0, 1, 2}, {1, 2, 0}, {2, 1, 3}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Triangles already named by a listed quad are skipped, so the list left by one case would
        // spoil the next.
        store32(kPanelQuads, 0);
        EXPECT_EQ(pair(c.tris), c.result);
        EXPECT_EQ(pairings(), c.quads);
    }
}

// A new quad shows image 0, is due to hold it for 300 frames and then scrolls in 180 steps. Its
// corners are still unset because pairing does not order them.
TEST_F(Panels, AFreshQuadHoldsImageZero) {
    ASSERT_EQ(pair({{0, 1, 2}, {2, 1, 3}}), 1u);
    const GuestVa q = load32(kPanelQuads);
    EXPECT_EQ(corners(q), (std::array<uint32_t, 4>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(load32(q + kQuadImage), 0u);
    EXPECT_EQ(load32(q + kQuadNextImage), 0u);
    EXPECT_EQ(load32(q + kQuadHold), 300u);
    EXPECT_EQ(load32(q + kQuadStep), 0u);
    EXPECT_EQ(load32(q + kQuadSteps), 180u);
    EXPECT_EQ(load32(q + kPanelQuadNext), 0u);
    EXPECT_EQ(load32(q + 48), kPoison);  // the unused bytes stay as allocated
    const auto alloc = log.calls_of(gva::TitleAlloc);
    ASSERT_EQ(alloc.size(), 1u);
    EXPECT_EQ(alloc[0].arg[1], 120u);
}

TEST_F(Panels, ARefusedQuadKeepsTheQuadsMadeSoFar) {
    // Three pairs are available. The first gets its block and the second is refused, so the result
    // is 0 although one finished quad is listed.
    refuse_alloc = 2;
    EXPECT_EQ(pair({{0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {6, 5, 7}, {8, 9, 10}, {10, 9, 11}}), 0u);
    EXPECT_EQ(pairings(), (std::vector<Quad8>{{0, 1, 1, 0, 2, 1, 2, 0}}));
    EXPECT_EQ(allocs, 2u);  // the search stopped at the refusal
}

TEST_F(Panels, ASecondPairingAppends) {
    ASSERT_EQ(pair({{0, 1, 2}, {2, 1, 3}}), 1u);
    // Triangles 0 and 1 are already named by the quad from the first call, so only 2 and 3 make a
    // new one. The earlier quad still counts as their pairing, and the result is 1.
    EXPECT_EQ(pair({{0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {6, 5, 7}}), 1u);
    EXPECT_EQ(pairings(), (std::vector<Quad8>{{0, 1, 1, 0, 2, 1, 2, 0}, {2, 3, 1, 0, 2, 1, 2, 0}}));
}

TEST_F(Panels, RandomRectanglesPairIntoThemselves) {
    std::mt19937 rng(182);
    for (int round = 0; round < 40; ++round) {
        store32(kPanelQuads, 0);
        const uint32_t k = 1 + rng() % 12;
        // Rectangle r has the corners 4r .. 4r + 3 and is cut along one of its diagonals, each
        // triangle's corners in a random rotation.
        std::vector<std::pair<Tri, uint32_t>> tris;
        // No vertex index is shared between rectangles, so the only possible partner of a triangle
        // is the other half of its own rectangle.
        for (uint32_t r = 0; r < k; ++r) {
            const uint16_t a = static_cast<uint16_t>(4 * r), b = a + 1, c = a + 2, d = a + 3;
            std::array<Tri, 2> two = rng() % 2 ? std::array<Tri, 2>{Tri{a, b, d}, Tri{a, d, c}}
                                               : std::array<Tri, 2>{Tri{a, b, c}, Tri{c, b, d}};
            for (Tri& t : two) {
                std::rotate(t.begin(), t.begin() + rng() % 3, t.end());
                tris.push_back({t, r});
            }
        }
        std::shuffle(tris.begin(), tris.end(), rng);
        std::vector<Tri> mesh;
        for (const auto& t : tris) mesh.push_back(t.first);
        ASSERT_EQ(pair(mesh), 1u) << round;
        std::vector<uint32_t> seen(k, 0);
        for (const Quad8& q : pairings()) {
            // The shuffle may put either half first, but the quad names the lower triangle index
            // first.
            ASSERT_LT(q[0], q[1]);
            EXPECT_EQ(tris[q[0]].second, tris[q[1]].second);
            ++seen[tris[q[0]].second];
            // The corners name the shared and the own vertices.
            const Tri ti = mesh[q[0]], tj = mesh[q[1]];
            EXPECT_EQ(ti[q[2]], tj[q[5]]);
            EXPECT_EQ(ti[q[4]], tj[q[7]]);
            EXPECT_NE(ti[q[3]], tj[q[6]]);
        }
        // Exactly one quad for each rectangle rules out both a missing and a doubled pair.
        EXPECT_EQ(seen, std::vector<uint32_t>(k, 1));
    }
}

TEST_F(Panels, BandsUnderBothPrecisionControls) {
    // Seven images make 1 / 7 inexact, so it matters where the rounding happens. Under double
    // control the product is rounded to float once, at the end; under single control the
    // reciprocal is already rounded before the multiplication. With 4 images both ways would agree
    // and the control word would go untested.
    store32(kPanelImageCount, 7);
    for (const uint16_t control : {kPcDouble, kPcSingle}) {
        cpu.x87_control = control;
        // For -1 the band ends at 0 and starts at -1/7, so a negative n is not clamped.
        for (int32_t n : {0, 2, 5, 6, -1}) {
            const auto expected = [&](int32_t k) {
                return control == kPcDouble ? static_cast<float>(1.0 / 7 * k) : (1.0f / 7.0f) * static_cast<float>(k);
            };
            EXPECT_EQ(call_guest_f(gva::PanelBandEnd, {static_cast<uint32_t>(n)}), expected(n + 1)) << n;
            EXPECT_EQ(call_guest_f(gva::PanelBandStart, {static_cast<uint32_t>(n)}), expected(n)) << n;
        }
    }
    // The two controls give different bands here.
    EXPECT_NE(static_cast<float>(1.0 / 7 * 3), (1.0f / 7.0f) * 3.0f);
    store32(kPanelImageCount, 0);  // equal to Z
    for (uint32_t n : {0u, 3u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call_guest_f(gva::PanelBandEnd, {n}), 0.0);
        EXPECT_EQ(call_guest_f(gva::PanelBandStart, {n}), 0.0);
    }
}

TEST_F(Panels, BuildWritesSixVerticesOfTheRectangle) {
    put_mesh(rectangle(-5), {{0, 1, 2}, {2, 1, 3}});
    ASSERT_EQ(build(), 1u);
    EXPECT_EQ(load32(kPanelVertexCount), 6u);
    // The first request was the quad and the second is the vertex buffer. A vertex has 36 bytes:
    // 12 of position, 12 of normal, and one word each for colour, u and v.
    const auto alloc = log.calls_of(gva::TitleAlloc);
    ASSERT_EQ(alloc.size(), 2u);
    EXPECT_EQ(alloc[1].arg[1], 6u * 36);
    EXPECT_EQ(load32(kPanelImageCount), 4u);
    EXPECT_EQ(load32(kPanelTexture), kFoundTexture);
    EXPECT_EQ(load32(kPanelFlag), 1u);
    const auto find = log.calls_of(gva::EngTexDictFindTexture);
    ASSERT_EQ(find.size(), 1u);
    EXPECT_EQ(find[0].arg[0], kDictionary);
    EXPECT_EQ(find[0].arg[1], kPanelName);
    EXPECT_EQ(log.calls_of(gva::SlotObjectGet)[0].arg[0], 17u);

    const GuestVa q = load32(kPanelQuads);
    EXPECT_EQ(corners(q), (std::array<uint32_t, 4>{0, 1, 2, 3}));
    // Positions turned (x, y, z) -> (x, z, -y), normals as stored.
    EXPECT_EQ(guest_load<float>(kPositions + 12 * 3 + 4), 3.0f);
    EXPECT_EQ(guest_load<float>(kPositions + 12 * 3 + 8), 5.0f);
    const float end = 0.25f, start = 0.0f;  // PanelBandEnd(0), PanelBandStart(0) of four images
    // Two triangles along the diagonal from corner 0 to corner 3: bottom left, top left, top
    // right, then bottom left, bottom right, top right.
    const uint32_t corner[6] = {0, 2, 3, 0, 1, 3};
    for (uint32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const GuestVa v = vertex(k);
        const uint32_t c = corner[k];
        // The build turns the positions in the mesh itself, vertex 3 going from (4, -5, 3) to (4,
        // 3, 5), so the buffer can be compared with the tables word for word.
        for (uint32_t x = 0; x < 12; x += 4) {
            EXPECT_EQ(load32(v + x), load32(kPositions + 12 * c + x));
            EXPECT_EQ(load32(v + 12 + x), load32(kNormals + 12 * c + x));
        }
        const uint8_t r = load8(kColours + 4 * c), g = load8(kColours + 4 * c + 1), b = load8(kColours + 4 * c + 2),
                      a = load8(kColours + 4 * c + 3);
        // The mesh stores the bytes red, green, blue, alpha, and the vertex wants alpha on top: 11
        // 22 33 44 of vertex 0 becomes 0x44112233.
        EXPECT_EQ(load32(v + kVertexColour), uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b);
        EXPECT_EQ(guest_load<float>(v + kVertexU), 0.125f * (c + 1));
        // The bottom corners 0 and 1 take the end of the band, 0.25, and the top corners its
        // start, 0.
        EXPECT_EQ(guest_load<float>(v + kVertexV), c < 2 ? end : start);
    }
}

TEST_F(Panels, BuildTurnsPositionsAndPacksColours) {
    put_mesh(rectangle(-5), {{0, 1, 2}, {2, 1, 3}});
    put_floats(kPositions, {1, 2, 3});
    put_floats(kNormals, {0, 0, 1});
    // All vertices get the same colour, so the packed word can be checked without knowing the
    // corner order of the altered rectangle.
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t b = 0; b < 4; ++b) store8(kColours + 4 * c + b, static_cast<uint8_t>(0x11 * (b + 1)));
    build();
    EXPECT_EQ(guest_load<float>(kPositions + 0), 1.0f);
    EXPECT_EQ(guest_load<float>(kPositions + 4), 3.0f);
    EXPECT_EQ(guest_load<float>(kPositions + 8), -2.0f);
    EXPECT_EQ(guest_load<float>(kNormals + 8), 1.0f);
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(load32(vertex(k) + kVertexColour), 0x44112233u);
}

TEST_F(Panels, BuildWithoutColoursLeavesTheColourWord) {
    // Colours are optional: with a zero pointer the build still succeeds, and the colour word
    // keeps whatever the allocation held.
    put_mesh(rectangle(-5), {{0, 1, 2}, {2, 1, 3}}, false);
    ASSERT_EQ(build(), 1u);
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(load32(vertex(k) + kVertexColour), kPoison);
}

// Within a pair, the first corner crossed with the second must point up in y. At depth -5 the
// turned bottom corners are (0, 0, 5) and (4, 0, 5), whose cross product is (0, 20, 0), so 0
// precedes 1. At depth 5 their z is -5, the product is (0, -20, 0) and the two change places.
TEST_F(Panels, CornerOrder) {
    struct Case {
        const char* what;
        float depth;  // the plane facing the origin or away from it
        std::vector<Tri> tris;
        std::array<uint32_t, 4> corners;
    };
    const Case cases[] = {
        // Heights sorted from (1, 3, 0, 2); both cross products point down in y: both pairs swap.
        {"sorted, then swapped", -5, {{0, 1, 2}, {2, 1, 3}}, {0, 1, 2, 3}},
        {"sorted, facing away", 5, {{0, 1, 2}, {2, 1, 3}}, {1, 0, 3, 2}},
        // Filled as (0, 1, 2, 3): equal heights stay, the cross products point up.
        {"already in order", -5, {{0, 3, 2}, {0, 1, 3}}, {0, 1, 2, 3}},
        {"in order, facing away", 5, {{0, 3, 2}, {0, 1, 3}}, {1, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kPanelQuads, 0);
        // The mesh is written anew for each case because the previous build turned its positions
        // in place.
        put_mesh(rectangle(c.depth), c.tris);
        ASSERT_EQ(build(), 1u);
        EXPECT_EQ(corners(load32(kPanelQuads)), c.corners);
    }
}

TEST_F(Panels, EachMissingLinkEndsTheBuildBeforeTheTurn) {
    const struct {
        const char* what;
        GuestVa word;
    } links[] = {{"list", kList24},         {"model", kList + kEntryModel}, {"geometry", kModel + kModelGeometry},
                 {"triangles", kGeometry + 44}, {"morph target", kGeometry + 104}, {"coordinates", kGeometry + 52},
                 {"positions", kMorph + 20}, {"normals", kMorph + 24}};
    for (const auto& link : links) {
        SCOPED_TRACE(link.what);
        put_mesh(rectangle(-5), {{0, 1, 2}, {2, 1, 3}});
        store32(link.word, 0);
        log.clear();
        EXPECT_EQ(build(), 0u);
        // The y of vertex 0 is still the depth; a turn would have put the height, 0, here. With no
        // call logged, nothing was allocated or looked up either.
        EXPECT_EQ(guest_load<float>(kPositions + 4), -5.0f);
        EXPECT_EQ(log.calls().size(), 0u);
    }
}

TEST_F(Panels, APairingFailureAllocatesNoBuffer) {
    // The third triangle shares edges with the first two, but they are already paired with each
    // other, so it finds no partner and the build ends before the buffer and the texture look-up.
    put_mesh(rectangle(-5), {{0, 1, 2}, {2, 1, 3}, {0, 1, 3}});
    EXPECT_EQ(build(), 0u);
    EXPECT_EQ(log.count(gva::TitleAlloc), 1u);  // the quad only
    EXPECT_EQ(load32(kPanelVertices), 0u);
    EXPECT_EQ(log.count(gva::SlotObjectGet), 0u);
}

// The first quad is good, the second cannot be ordered and the third is not reached. The vertex
// count stays at the 6 of the first quad, and the buffer is not filled even for that one. The
// result is 0, yet the image count, texture and flag are set, so a 0 does not mean that nothing
// changed.
TEST_F(Panels, AnUnorderableQuadStopsTheVerticesButNotTheRest) {
    struct Case {
        const char* what;
        std::vector<Vec> second;
    };
    const Case cases[] = {
        {"a NaN height", {{8, -5, 0}, {12, -5, kNaN}, {8, -5, 3}, {12, -5, 3}}},
        // Both bottom corners on the x axis: their cross product is all zero.
        {"an all-zero cross product", {{8, 0, 0}, {12, 0, 0}, {8, 0, 3}, {12, 0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kPanelQuads, 0);
        store32(kPanelTexture, 0);
        store32(kPanelImageCount, 0);
        store32(kPanelFlag, 0);
        std::vector<Vec> mesh = rectangle(-5);
        mesh.insert(mesh.end(), c.second.begin(), c.second.end());
        mesh.insert(mesh.end(), {{20, -5, 0}, {24, -5, 0}, {20, -5, 3}, {24, -5, 3}});
        put_mesh(mesh, {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {6, 5, 7}, {8, 9, 10}, {10, 9, 11}});
        // Taken before the build: each 120-byte quad uses 128 bytes, so the buffer, requested
        // next, starts 384 bytes further on.
        const GuestVa buffer = heap + 3 * 128;  // after the three quads
        EXPECT_EQ(build(), 0u);
        EXPECT_EQ(load32(kPanelVertexCount), 6u);
        EXPECT_EQ(load32(kPanelVertices), buffer);
        for (uint32_t w = 0; w < 6 * 36; w += 4) ASSERT_EQ(load32(buffer + w), kPoison) << w;
        EXPECT_EQ(load32(kPanelImageCount), 4u);
        EXPECT_EQ(load32(kPanelTexture), kFoundTexture);
        EXPECT_EQ(load32(kPanelFlag), 1u);
    }
}

TEST_F(Panels, ARefusedBufferTouchesNothingElse) {
    put_mesh(rectangle(-5), {{0, 1, 2}, {2, 1, 3}});
    refuse_alloc = 2;
    // Preset to values the build would replace, so that a write to one of them shows.
    store32(kPanelTexture, 0x1234);
    store32(kPanelImageCount, 9);
    store32(kPanelFlag, 7);
    EXPECT_EQ(build(), 0u);
    EXPECT_EQ(load32(kPanelVertices), 0u);
    EXPECT_EQ(load32(kPanelTexture), 0x1234u);
    EXPECT_EQ(load32(kPanelImageCount), 9u);
    EXPECT_EQ(load32(kPanelFlag), 7u);
}

// The texture does not decide the result, which is 1 in all three cases. Without a name or a
// dictionary the old texture word stays, while a look-up that runs and finds nothing stores its 0
// over it.
TEST_F(Panels, TheTextureLookUp) {
    struct Case {
        const char* what;
        uint32_t dictionary, name, found, texture;
    };
    const Case cases[] = {
        {"no name", kDictionary, 0, kFoundTexture, 0x1234},
        {"an empty slot 17", 0, kPanelName, kFoundTexture, 0x1234},
        {"not found", kDictionary, kPanelName, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kPanelQuads, 0);
        put_mesh(rectangle(-5), {{0, 1, 2}, {2, 1, 3}});
        // These three settings have to follow put_mesh, which gives each of them its working
        // value.
        dictionary = c.dictionary;
        store32(setup_anchor(kSetupId) + 0x48, c.name);
        found = c.found;
        store32(kPanelTexture, 0x1234);
        EXPECT_EQ(build(), 1u);
        EXPECT_EQ(load32(kPanelTexture), c.texture);
    }
}

// ---------------------------------------------------------------------------------------
// The animation.

class Animation : public Panels {
protected:
    void SetUp() override {
        Panels::SetUp();
        log.fake(gva::GetCurrentCamera, [this](const CallLog::Call&) { return camera; });
        // The node fakes only return their node, so the tests see the order and arguments of the
        // calls but no changed matrix.
        log.fake(gva::EngNodeRotate, [](const CallLog::Call& c) { return c.arg[0]; });
        log.fake(gva::EngNodeTranslate, [](const CallLog::Call& c) { return c.arg[0]; });
        log.fake(gva::EngNodeOrthoNormalize, [](const CallLog::Call& c) { return c.arg[0]; });
    }
    // n quads made as the pairing makes them, a buffer of `vertices` and poison after it.
    void put_quads(uint32_t n, uint32_t images, uint32_t vertices) {
        for (uint32_t q = 0; q < n; ++q) {
            const uint32_t a = call_guest(gva::CreatePanelQuad, {2 * q, 2 * q + 1, 1, 0, 2, 1, 2, 0});
            call_guest(gva::AppendPanelQuad, {a});
        }
        store32(kPanelImageCount, images);
        store32(kPanelVertexCount, vertices);
        store32(kPanelVertices, heap);
        // Clears room for all n quads, also when `vertices` covers fewer, so that zeros mean not
        // yet drawn. The heap pointer is not moved past the buffer, so a later allocation would
        // overlap it.
        for (uint32_t w = 0; w < n * 6 * 36; w += 4) store32(heap + w, 0);
        store32(kPanelTexture, kFoundTexture);
        log.clear();
    }
    void frame() { call_guest_v(gva::UpdateSceneAnimation, {}); }
    static float v_of(uint32_t quad, uint32_t k) {
        return guest_load<float>(load32(kPanelVertices) + 216 * quad + 36 * k + kVertexV);
    }
    // The six v of image n's band moved by step / steps of a band.
    static std::array<float, 6> band(uint32_t images, int32_t n, int32_t step = 0, int32_t steps = 180) {
        // For four images, image 0 and step 90 of 180, the band 0 to 0.25 moves by 0.125, giving
        // 0.375 for the bottom corners and 0.125 for the top ones. The edges and the offset are
        // narrowed to float before they are added; the comparisons are exact, so rounding
        // elsewhere could break them.
        const float e = static_cast<float>(1.0 / images * (n + 1)), s = static_cast<float>(1.0 / images * n);
        const float t = step == 0 ? 0.0f : static_cast<float>((double{e} - s) * step / steps);
        const float lo = static_cast<float>(double{s} + t), hi = static_cast<float>(double{e} + t);
        // The order is that of a quad's six vertices, corners 0, 2, 3, 0, 1, 3, where 0 and 1 are
        // the bottom ones.
        return {hi, lo, lo, hi, hi, lo};
    }
    static std::array<float, 6> vs(uint32_t quad) {
        std::array<float, 6> out;
        for (uint32_t k = 0; k < 6; ++k) out[k] = v_of(quad, k);
        return out;
    }
    uint32_t camera = 0;
};

// One cycle is 480 frames. The hold counts from 300 to 0 without drawing, frames 301 to 479 draw
// steps 1 to 179, and frame 480 stores the exact band of the next image and sets the hold back to
// 300. The second cycle therefore ends at frame 960 with image 2.
TEST_F(Animation, APanelHoldsScrollsAndSnaps) {
    put_quads(2, 4, 12);
    const std::array<float, 6> untouched{};
    for (int f = 1; f <= 300; ++f) frame();
    const GuestVa q = load32(kPanelQuads);
    EXPECT_EQ(load32(q + kQuadImage), 0u);
    EXPECT_EQ(load32(q + kQuadNextImage), 0u);
    EXPECT_EQ(load_s32(q + kQuadHold), 0);
    EXPECT_EQ(vs(0), untouched);
    frame();  // 301: the next image chosen and the first step drawn
    EXPECT_EQ(load32(q + kQuadNextImage), 1u);
    EXPECT_EQ(load32(q + kQuadStep), 1u);
    EXPECT_EQ(vs(0), band(4, 0, 1));
    for (int step = 2; step <= 179; ++step) {
        frame();
        ASSERT_EQ(vs(0), band(4, 0, step)) << step;
    }
    frame();  // 480: the snap
    EXPECT_EQ(load32(q + kQuadImage), 1u);
    EXPECT_EQ(load32(q + kQuadHold), 300u);
    EXPECT_EQ(vs(0), band(4, 1));
    EXPECT_EQ(vs(1), vs(0));  // both quads in step
    for (int f = 481; f <= 960; ++f) frame();
    EXPECT_EQ(load32(q + kQuadImage), 2u);
    EXPECT_EQ(vs(0), band(4, 2));
    EXPECT_EQ(pairing_of(load32(q + kPanelQuadNext))[0], 2u);
    EXPECT_EQ(load32(load32(q + kPanelQuadNext) + kQuadImage), 2u);
}

TEST_F(Animation, TheLastImageScrollsBeyondTheRangeThenSnapsToTheFirst) {
    put_quads(1, 4, 6);
    const GuestVa q = load32(kPanelQuads);
    // Puts the quad at the end of its hold on the last image, so that the very next frame chooses
    // image 0.
    store32(q + kQuadImage, 3);
    store32(q + kQuadNextImage, 3);
    store32(q + kQuadHold, 0);
    frame();
    EXPECT_EQ(load32(q + kQuadNextImage), 0u);
    for (int f = 2; f <= 179; ++f) frame();
    EXPECT_EQ(vs(0), band(4, 3, 179));
    // Step 179 has moved the end of the last band to 1 + 0.25 * 179 / 180, about 1.249. The snap
    // then goes to 0 to 0.25, one whole unit below where the scroll was heading.
    EXPECT_GT(v_of(0, 0), 1.0f);
    frame();
    EXPECT_EQ(load32(q + kQuadImage), 0u);
    EXPECT_EQ(vs(0), band(4, 0));
}

// With one image the wrapped successor is the current image, so no scroll begins. The hold runs on
// below zero, to -700 after 1000 frames, and the successor is asked for again in each of the 700
// frames after the hold has run out.
TEST_F(Animation, OneImageNeverScrolls) {
    put_quads(1, 1, 6);
    int wraps = 0;
    log.fake(gva::WrapPanelImage, [&wraps](const CallLog::Call& c) {
        ++wraps;
        return c.arg[0] == 0 ? 0u : 0u;  // the one image
    });
    for (int f = 1; f <= 1000; ++f) frame();
    const GuestVa q = load32(kPanelQuads);
    EXPECT_EQ(load_s32(q + kQuadHold), 300 - 1000);
    EXPECT_EQ(load32(q + kQuadNextImage), 0u);
    EXPECT_EQ(load32(q + kQuadStep), 0u);
    EXPECT_EQ(wraps, 700);
    EXPECT_EQ(vs(0), (std::array<float, 6>{}));
}

// A next image that differs from the current one marks a running scroll, even with the hold still
// at 300. With zero steps, or a step still below zero, the first frame draws no shifted band but
// ends the scroll.
TEST_F(Animation, AnEmptyOrNegativeScrollSnapsAtOnce) {
    for (const auto& [step, steps] : {std::pair{0, 0}, std::pair{-5, 180}}) {
        store32(kPanelQuads, 0);
        put_quads(1, 4, 6);
        const GuestVa q = load32(kPanelQuads);
        store32(q + kQuadNextImage, 1);
        store32(q + kQuadStep, static_cast<uint32_t>(step));
        store32(q + kQuadSteps, static_cast<uint32_t>(steps));
        frame();
        EXPECT_EQ(load32(q + kQuadImage), 1u) << step;
        EXPECT_EQ(load32(q + kQuadHold), 300u);
        EXPECT_EQ(vs(0), band(4, 1));
    }
}

TEST_F(Animation, WrapPanelImage) {
    // Values outside 0 to 4 become 0, which is not a modulo: -1 gives 0 and not 4.
    store32(kPanelImageCount, 5);
    for (const auto& [n, wrapped] : {std::pair{-1, 0}, std::pair{5, 0}, std::pair{4, 4}, std::pair{0, 0},
                                     std::pair{2, 2}})
        EXPECT_EQ(call_guest(gva::WrapPanelImage, {static_cast<uint32_t>(n)}), static_cast<uint32_t>(wrapped)) << n;
}

TEST_F(Animation, QuadsBeyondTheBufferWriteNoVertex) {
    put_quads(3, 4, 12);
    // Twelve vertices are enough for two quads. The poison covers the third quad's place and one
    // more, and shows that drawing stops at the vertex count while the third quad's own state
    // still runs through its cycle.
    for (uint32_t w = 2 * 216; w < 4 * 216; w += 4) store32(heap + w, kPoison);
    for (int f = 1; f <= 480; ++f) frame();
    const GuestVa third = load32(load32(load32(kPanelQuads) + kPanelQuadNext) + kPanelQuadNext);
    EXPECT_EQ(load32(third + kQuadImage), 1u);
    EXPECT_EQ(load32(third + kQuadHold), 300u);
    EXPECT_EQ(vs(1), band(4, 1));
    for (uint32_t w = 2 * 216; w < 4 * 216; w += 4) ASSERT_EQ(load32(heap + w), kPoison) << w;
}

TEST_F(Animation, TheBackdropFollowsTheCamera) {
    constexpr GuestVa kBackdrop = 0x440000, kCamera = 0x440100, kCameraNodeVa = 0x440200;
    store32(kBackdropNode, kBackdrop);
    std::vector<std::array<float, 3>> axes;
    log.fake(gva::EngNodeRotate, [&axes](const CallLog::Call& c) {
        // The axis is copied while the call runs, because the argument is only a pointer and its
        // memory may be reused afterwards.
        axes.push_back({guest_load<float>(c.arg[1]), guest_load<float>(c.arg[1] + 4), guest_load<float>(c.arg[1] + 8)});
        return c.arg[0];
    });
    camera = kCamera;
    store32(kCamera + 4, kCameraNodeVa);
    for (int f = 0; f < 2; ++f) frame();
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::GetCurrentCamera, gva::EngNodeRotate, gva::EngNodeTranslate,
                                                 gva::GetCurrentCamera, gva::EngNodeRotate, gva::EngNodeTranslate}));
    const auto rotate = log.calls_of(gva::EngNodeRotate)[0];
    EXPECT_EQ(rotate.arg[0], kBackdrop);
    EXPECT_EQ(rotate.arg[2], 0xC2B40000u);  // -90.0
    EXPECT_EQ(rotate.arg[3], 0u);
    EXPECT_EQ(axes[0], (std::array<float, 3>{1, 0, 0}));
    const auto translate = log.calls_of(gva::EngNodeTranslate)[0];
    EXPECT_EQ(translate.arg[0], kBackdrop);
    EXPECT_EQ(translate.arg[1], kCameraNodeVa + 64);
    EXPECT_EQ(translate.arg[2], 2u);

    // First there is no camera, then a camera whose node word is 0. In both cases the backdrop is
    // still turned but not moved.
    for (const uint32_t node : {kCameraNodeVa, 0u}) {
        camera = node == 0 ? kCamera : 0;
        store32(kCamera + 4, node == 0 ? 0 : node);
        log.clear();
        frame();
        EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::GetCurrentCamera, gva::EngNodeRotate}));
    }
}

TEST_F(Animation, TheSecondBackdropModelSpins) {
    constexpr GuestVa kModelB = 0x440000, kNode = 0x440100;
    store32(kSingleModelB, kModelB);
    store32(kModelB + kModelNode, kNode);
    std::array<float, 3> axis{};
    log.fake(gva::EngNodeRotate, [&axis](const CallLog::Call& c) {
        axis = {guest_load<float>(c.arg[1]), guest_load<float>(c.arg[1] + 4), guest_load<float>(c.arg[1] + 8)};
        return c.arg[0];
    });
    // The first frame takes the counter from 127 to 128 and only turns the node; the second sets
    // it back to 0 and orthonormalizes. Many small turns collect rounding error in a matrix, and
    // this removes it.
    store32(kBackdropSpinCounter, 127);
    frame();
    const auto rotate = log.calls_of(gva::EngNodeRotate);
    ASSERT_EQ(rotate.size(), 1u);
    EXPECT_EQ(rotate[0].arg[0], kNode);
    EXPECT_EQ(rotate[0].arg[2], 0x3BF5C28Fu);
    EXPECT_EQ(rotate[0].arg[3], 2u);
    EXPECT_EQ(axis, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(load32(kBackdropSpinCounter), 128u);
    EXPECT_EQ(log.count(gva::EngNodeOrthoNormalize), 0u);
    frame();
    EXPECT_EQ(load32(kBackdropSpinCounter), 0u);
    ASSERT_EQ(log.count(gva::EngNodeOrthoNormalize), 1u);
    EXPECT_EQ(log.calls_of(gva::EngNodeOrthoNormalize)[0].arg[0], kNode);
    // A model without a node is not turned.
    store32(kModelB + kModelNode, 0);
    log.clear();
    frame();
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::GetCurrentCamera}));
}

TEST_F(Animation, NoSceneCallsOnlyForTheCamera) {
    // Even with a camera at hand, nothing is turned or moved when there is neither a backdrop node
    // nor a second backdrop model.
    camera = 0x440000;
    frame();
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::GetCurrentCamera}));
}

}  // namespace
