// The cloth module on the match fixture's guest window: the title heap and the engine's model,
// node, geometry and material routines faked over a block area of the test (geometries with
// their frame, positions, normals, triangles and material list, geometries and materials counting
// their references as the engine's do), the prints recorded, the run-time's square root and
// absolute value real. Creation and its ids, the grid, the springs and the failures given back;
// the simulation's passes, its texts and a 3 x 3 cloth against a plain C++ reference under both
// precision controls; the accessors, the destroy and the drawing walk; and cloths made and
// destroyed through the title heap itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "host/core/guest_heap.h"
#include "tests/support/heap_account.h"
#include "tests/support/log_capture.h"
#include "tests/title/match/match_fixture.h"
#include "title/console/system/system_names.h"
#include "title/match/cloth/cloth_names.h"

GUEST_EXTERN(CrtPrintf, 0x1DAE85)
GUEST_EXTERN(CrtSqrt, 0xFE100028)
GUEST_EXTERN(CrtFabs, 0xFE100038)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)

using namespace guest::cloth;
using namespace match_test;

namespace {
constexpr GuestVa kHeap = 0x01000000, kHeapEnd = 0x01400000, kOut = 0x00400000;
constexpr GuestVa kTitleHeap = 0x01800000, kTitleHeapEnd = 0x01C00000;  // the guest heap, when the cloths use it
constexpr GuestVa kRender = 0x0AA300;  // the fake models' render routine
constexpr GuestVa kDrag = 0x232140, kSmallest = 0x232138;
constexpr GuestVa kOrientationBytes = 0x0AA123, kOrientationCases = 0x0AA11B;
constexpr GuestVa kStanding = 0x0A9C38, kLying = 0x0A9CA6;
constexpr uint32_t kModelGeometry = 24, kGeoTriangles = 44, kGeoFrame = 104, kFramePositions = 20, kFrameNormals = 24;
constexpr float kDragValue = -0.02f;
constexpr double kSmallestValue = 1e-4;
// The sphere the fake computes, so that its copy into the frame shows.
constexpr float kSphere[4] = {0.5f, 0.25f, 0.125f, 9.0f};

struct Template {
    int32_t kind, column, row;
};
// Distance 1 along both axes, a diagonal both ways and distance 2.
const std::vector<Template> kTemplates = {{0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, -1, 1}, {2, 2, 0}};

uint32_t fw(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

class ClothTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        test_guest_clear(kHeap, kHeapEnd - kHeap);
        store32(kListHead, 0);
        guest_store<float>(kDrag, kDragValue);
        guest_store<double>(kSmallest, kSmallestValue);
        write_jump_labels(kOrientationCases, {kStanding, kLying});
        write_jump_bytes(kOrientationBytes, {0, 1, 1, 0, 1, 1, 1});
        set_templates(kTemplates);
        calls.fake(gva::CrtPrintf, 1);
        if (title_heap()) {
            guest_heap().configure(kTitleHeap, kTitleHeapEnd, true);
            store32(kProcessHeapWordVa, kProcessHeapHandle);
        } else {
            calls.fake(gva::TitleAlloc, 6, [this](const GuestCall& c) { return alloc(c.word(1)); });
            calls.fake(gva::TitleFree, 1, [this](const GuestCall& c) {
                EXPECT_EQ(live.erase(c.word(0)), 1u) << "a block the heap did not give: " << c.word(0);
                return 0u;
            });
        }
        calls.fake(gva::EngModelCreate, 0, [this](const GuestCall&) {
            const GuestVa m = engine_alloc(128);
            if (m != 0) store32(m + 72, kRender), store32(m + kModelGeometry, 0);
            return m;
        });
        calls.fake(gva::EngNodeCreate, 0, [this](const GuestCall&) { return engine_alloc(96); });
        calls.fake(gva::EngMaterialCreate, 0, [this](const GuestCall&) {
            const GuestVa m = engine_alloc(32);
            if (m != 0) refs[m] = 1;
            return m;
        });
        // One block, as the engine's: the geometry, its frame, positions, normals and triangles
        // (each triangle's material index -1).
        calls.fake(gva::EngGeometryCreate, 3, [this](const GuestCall& c) {
            const uint32_t n = c.word(0), triangles = c.word(1);
            const uint32_t frame_at = 112, positions_at = frame_at + 32, normals_at = positions_at + 12 * n + 16,
                           triangles_at = normals_at + 12 * n + 16;
            const GuestVa g = engine_alloc(triangles_at + 8 * triangles + 8);
            if (g == 0) return 0u;
            test_guest_clear(g, triangles_at);
            const GuestVa frame = g + frame_at;
            store32(g + 20, n);
            store32(g + 16, triangles);
            store32(g + kGeoTriangles, g + triangles_at);
            for (uint32_t t = 0; t < triangles; ++t) store16(g + triangles_at + 8 * t + 6, 0xFFFF);
            store32(g + kGeoFrame, frame);
            store32(frame, g);
            store32(frame + kFramePositions, g + positions_at);
            store32(frame + kFrameNormals, g + normals_at);
            refs[g] = 1;
            return g;
        });
        // The material's index in the geometry's list, appended (with a reference) when new.
        calls.fake(gva::EngGeometrySetTriangleMaterial, 3, [this](const GuestCall& c) {
            std::vector<GuestVa>& list = materials[c.word(0)];
            const auto at = std::find(list.begin(), list.end(), c.word(2));
            if (at == list.end()) {
                list.push_back(c.word(2));
                ++refs[c.word(2)];
            }
            store16(c.word(1) + 6, static_cast<uint16_t>(std::find(list.begin(), list.end(), c.word(2)) - list.begin()));
            return c.word(0);
        });
        calls.fake(gva::EngGeometryGetTriangleMaterial, 2, [this](const GuestCall& c) {
            const uint16_t index = load16(c.word(1) + 6);
            const std::vector<GuestVa>& list = materials[c.word(0)];
            return index < list.size() ? list[index] : 0u;
        });
        calls.fake(gva::EngGeometryCalcBoundingSphere, 2, [](const GuestCall& c) {
            for (uint32_t i = 0; i < 4; ++i) guest_store<float>(c.word(1) + 4 * i, kSphere[i]);
            return c.word(0);
        });
        calls.fake(gva::EngGeometryLock, 2, [](const GuestCall& c) { return c.word(0); });
        calls.fake(gva::EngGeometryUnlock, 1, [this](const GuestCall& c) { return refuse_unlock ? 0u : c.word(0); });
        // A new geometry referenced before the old one is released; the same one changes nothing.
        calls.fake(gva::EngModelSetGeometry, 3, [this](const GuestCall& c) {
            const GuestVa old = load32(c.word(0) + kModelGeometry);
            if (old == c.word(1)) return c.word(0);
            if (c.word(1) != 0) ++refs[c.word(1)];
            if (old != 0) release_geometry(old);
            store32(c.word(0) + kModelGeometry, c.word(1));
            return c.word(0);
        });
        calls.fake(gva::EngModelSetNode, 2, [](const GuestCall& c) { return c.word(0); });
        calls.fake(gva::EngNodeTranslate, 3, [this](const GuestCall& c) {
            translated = {f(c.word(1)), f(c.word(1) + 4), f(c.word(1) + 8)};
            return c.word(0);
        });
        // A model gives up its geometry as it goes; a geometry its materials at its last reference.
        calls.fake(gva::EngModelDestroy, 1, [this](const GuestCall& c) {
            if (const GuestVa g = load32(c.word(0) + kModelGeometry); g != 0) release_geometry(g);
            engine_free(c.word(0));
            return 1u;
        });
        calls.fake(gva::EngNodeDestroy, 1, [this](const GuestCall& c) {
            engine_free(c.word(0));
            return 1u;
        });
        calls.fake(gva::EngGeometryDestroy, 1, [this](const GuestCall& c) {
            release_geometry(c.word(0));
            return 1u;
        });
        calls.fake(gva::EngMaterialDestroy, 1, [this](const GuestCall& c) {
            release_material(c.word(0));
            return 1u;
        });
        calls.fake(kRender, 1);
    }

    void set_templates(const std::vector<Template>& t) {
        for (size_t i = 0; i < t.size(); ++i) {
            const GuestVa e = kTemplateTable + 12 * static_cast<uint32_t>(i);
            store32(e, static_cast<uint32_t>(t[i].kind));
            store32(e + 4, static_cast<uint32_t>(t[i].column));
            store32(e + 8, static_cast<uint32_t>(t[i].row));
        }
        store32(kTemplateCountWord, static_cast<uint32_t>(t.size()));
    }

    // The test heap: blocks in order, the nth request from now refused (1 = the next).
    GuestVa block(uint32_t bytes) {
        const GuestVa b = next;
        next = (next + bytes + 15) & ~15u;
        EXPECT_LE(next, kHeapEnd);
        return b;
    }
    GuestVa alloc(uint32_t bytes) {
        if (refuse != 0 && --refuse == 0) return 0;
        const GuestVa b = block(bytes);
        live[b] = bytes;
        return b;
    }
    // The engine's objects: from the test's blocks, or from the guest heap beside the title's.
    GuestVa engine_alloc(uint32_t bytes) {
        if (refuse != 0 && --refuse == 0) return 0;
        const GuestVa b = title_heap() ? heap_alloc(bytes, 16) : block(bytes);
        EXPECT_NE(b, 0u);
        engine_live.insert({b, bytes});
        return b;
    }
    void engine_free(GuestVa b) {
        EXPECT_EQ(engine_live.erase(b), 1u) << "an engine object destroyed twice, or never made: " << b;
        if (title_heap()) heap_free(b);
    }
    void release_geometry(GuestVa g) {
        EXPECT_GT(refs[g], 0) << "a geometry released once too often";
        if (--refs[g] > 0) return;
        for (const GuestVa m : materials[g]) release_material(m);
        materials.erase(g);
        refs.erase(g);
        engine_free(g);
    }
    void release_material(GuestVa m) {
        EXPECT_GT(refs[m], 0) << "a material released once too often";
        if (--refs[m] > 0) return;
        refs.erase(m);
        engine_free(m);
    }
    // The title heap and the engine through the guest heap rather than the test's blocks.
    virtual bool title_heap() const { return false; }

    // ClothCreate with its id holder at kOut; the id.
    uint32_t create(int32_t columns, int32_t rows, float a = 0, float b = 0, float c = 0, uint32_t integration = 0,
                    float step = 0.5f, uint32_t orientation = 1) {
        store32(kOut, 0xDEADu);
        EXPECT_EQ(call_guest(gva::ClothCreate, {kOut, static_cast<uint32_t>(columns), static_cast<uint32_t>(rows),
                                                fw(a), fw(b), fw(c), integration, fw(step), orientation}),
                  0u);
        return load32(kOut);
    }
    static GuestVa node_of(uint32_t id) {
        for (GuestVa n = load32(kListHead); n != 0; n = load32(n + kNodeNext))
            if (load32(load32(n + kNodeParams) + kId) == id) return n;
        return 0;
    }
    static GuestVa params_of(uint32_t id) { return load32(node_of(id) + kNodeParams); }
    static GuestVa point_of(uint32_t id, uint32_t index) { return load32(load32(node_of(id) + kNodePoints) + 4 * index); }
    static GuestVa geometry_of(uint32_t id) { return load32(load32(params_of(id) + kModel) + kModelGeometry); }
    static GuestVa frame_of(uint32_t id) { return load32(geometry_of(id) + kGeoFrame); }
    static std::vector<uint32_t> ids() {
        std::vector<uint32_t> v;
        for (GuestVa n = load32(kListHead); n != 0; n = load32(n + kNodeNext)) v.push_back(load32(load32(n + kNodeParams) + kId));
        return v;
    }
    std::vector<uint32_t> prints() const {
        std::vector<uint32_t> v;
        for (const GuestCall& c : calls.of(gva::CrtPrintf)) v.push_back(c.word(0));
        return v;
    }
    unsigned prints_of(GuestVa text) const {
        unsigned n = 0;
        for (const uint32_t p : prints()) n += p == text;
        return n;
    }
    uint32_t simulate(uint32_t id) { return call_guest(gva::ClothSimulate, {id}); }
    static std::array<float, 3> vec(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
    static void put3(GuestVa va, float x, float y, float z) {
        guest_store<float>(va, x);
        guest_store<float>(va + 4, y);
        guest_store<float>(va + 8, z);
    }

    GuestVa next = kHeap;
    unsigned refuse = 0;
    bool refuse_unlock = false;
    std::map<GuestVa, uint32_t> live, engine_live;
    std::map<GuestVa, int> refs;                          // of geometries and materials
    std::map<GuestVa, std::vector<GuestVa>> materials;   // each geometry's list
    std::array<float, 3> translated{};
};

// ---- Creation ----

// The smallest free id, linked in order: 1 first; 3 between 2 and 4; 1 in front of 2 and 3; 4 after
// 1, 2 and 3.
TEST_F(ClothTest, CreationTakesTheSmallestFreeId) {
    EXPECT_EQ(create(2, 2), 1u);
    EXPECT_EQ(load32(kListHead), node_of(1));
    for (int i = 0; i < 3; ++i) create(2, 2);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 2, 3, 4}));
    store32(kOut, 3);
    EXPECT_EQ(call_guest(gva::ClothDestroy, {kOut}), 0u);
    EXPECT_EQ(create(2, 2), 3u);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 2, 3, 4}));
    for (const uint32_t id : {1u, 4u}) {
        store32(kOut, id);
        call_guest(gva::ClothDestroy, {kOut});
    }
    EXPECT_EQ(ids(), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(create(2, 2), 1u);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(create(2, 2), 4u);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 2, 3, 4}));
}

// The parameter block; one column raised to 2 with its text (2 x 5 points, 8 triangles); a 2 x 2
// cloth standing at (10, 0, -3) and lying; normals (0, 1, 0); the springs by kind; the material;
// the sphere; the node 250 above.
TEST_F(ClothTest, CreationBuildsTheGrid) {
    const uint32_t id = create(1, 5, 0, 0, 0, 3, 0.25f, 2);
    EXPECT_EQ(prints(), (std::vector<uint32_t>{0x271C88}));
    const GuestVa p = params_of(id);
    EXPECT_EQ(words(p, 15), (std::vector<uint32_t>{2, 5, fw(0.25f), 1, 2, 3, kTemplateTable, 5, 1, fw(1.0f), 0,
                                                   fw(-0.05f), 0, 1, 0}));
    ASSERT_EQ(calls.count(gva::EngGeometryCreate), 1u);
    EXPECT_EQ(calls.of(gva::EngGeometryCreate)[0].words, (std::vector<uint32_t>{10, 8, 0x32}));
    EXPECT_EQ(calls.count(gva::EngGeometrySetTriangleMaterial), 8u);

    calls.clear();
    const uint32_t standing = create(2, 2, 10, 0, -3, 0, 0.5f, 1);
    const uint32_t lying = create(2, 2, 10, 0, -3, 0, 0.5f, 3);
    EXPECT_TRUE(prints().empty());
    const std::vector<std::array<float, 3>> up = {{10, 0, -3}, {11, 0, -3}, {10, 1, -3}, {11, 1, -3}},
                                            flat = {{10, -3, 0}, {11, -3, 0}, {10, -3, 1}, {11, -3, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(vec(point_of(standing, k) + kPosition), up[k]) << k;
        EXPECT_EQ(vec(point_of(standing, k) + kBuildPosition), up[k]) << k;
        EXPECT_EQ(vec(load32(frame_of(standing) + kFramePositions) + 12 * k), up[k]) << k;
        EXPECT_EQ(vec(point_of(lying, k) + kPosition), flat[k]) << k;
        EXPECT_EQ(vec(load32(frame_of(lying) + kFrameNormals) + 12 * k), (std::array<float, 3>{0, 1, 0}));
        EXPECT_EQ(vec(load32(frame_of(standing) + kFrameNormals) + 12 * k), (std::array<float, 3>{0, 1, 0}));
        const GuestVa pt = point_of(standing, k);
        EXPECT_EQ(words(pt + kForce, 3), (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(words(pt + kStep, 9), std::vector<uint32_t>(9, 0)) << "displacement, velocity, spare";
        EXPECT_EQ(load32(pt + kMovable), 1u);
        const std::vector<float> rest = {1.0f, 1.0f, float(std::sqrt(2.0)), float(std::sqrt(2.0)), 2.0f};
        for (uint32_t t = 0; t < 5; ++t) {
            EXPECT_EQ(f(load32(pt + kStiffness) + 4 * t), 6.0f);
            EXPECT_EQ(f(load32(pt + kDamping) + 4 * t), 0.2f);
            EXPECT_EQ(f(load32(pt + kRestLength) + 4 * t), rest[t]) << t;
        }
    }
    const GuestVa tri = load32(geometry_of(standing) + kGeoTriangles);
    std::vector<uint16_t> corners;
    for (uint32_t i = 0; i < 8; ++i) corners.push_back(load16(tri + (i / 4) * 8 + 2 * (i % 4)));
    EXPECT_EQ(corners, (std::vector<uint16_t>{0, 1, 2, 0, 3, 2, 1, 0}));
    const GuestVa material = calls.of(gva::EngGeometrySetTriangleMaterial)[0].word(2);
    EXPECT_EQ(f(material + 12), 0.3f);
    EXPECT_EQ(f(material + 16), 0.0f);
    EXPECT_EQ(f(material + 20), 0.7f);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(f(frame_of(standing) + 4 + 4 * i), kSphere[i]);
    EXPECT_EQ(translated, (std::array<float, 3>{0, 250, 0}));
    EXPECT_EQ(calls.of(gva::EngNodeTranslate).back().word(2), 0u);
    EXPECT_EQ(load32(params_of(standing) + kEngNode), calls.of(gva::EngModelSetNode)[0].word(1));
    EXPECT_EQ(calls.of(gva::EngModelSetGeometry)[0].words,
              (std::vector<uint32_t>{load32(params_of(standing) + kModel), geometry_of(standing), 0}));
    // Orientations outside 1..7 lie without a look into the tables.
    for (const uint32_t orientation : {0u, 8u}) {
        const uint32_t other = create(2, 2, 10, 0, -3, 0, 0.5f, orientation);
        EXPECT_EQ(vec(point_of(other, 3) + kPosition), (std::array<float, 3>{11, -3, 1})) << orientation;
    }
    const uint32_t raised = create(0, -4);
    EXPECT_EQ(prints(), (std::vector<uint32_t>{0x271C88, 0x271CB0}));
    EXPECT_EQ(words(params_of(raised), 2), (std::vector<uint32_t>{2, 2}));
}

// An unknown kind repeats the template before it (with its text); a first one takes kind 0's.
TEST_F(ClothTest, UnknownTemplateKinds) {
    set_templates({{7, 1, 0}, {2, 0, 1}, {9, 1, 1}});
    const uint32_t id = create(2, 2);
    EXPECT_EQ(prints_of(0x271848), 8u);
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa rest = load32(point_of(id, k) + kRestLength);
        EXPECT_EQ(f(rest), k == 0 ? 1.0f : 2.0f) << k;
        EXPECT_EQ(f(rest + 4), 2.0f);
        EXPECT_EQ(f(rest + 8), 2.0f);
    }
}

// A creation refused any of its blocks or engine objects, or whose engine mesh cannot be built,
// or with 65536 points, links nothing, gives back what it made and stores id 0.
TEST_F(ClothTest, FailedCreationsGiveEverythingBack) {
    const uint32_t first = create(3, 2);
    const std::map<GuestVa, uint32_t> kept = live, kept_engine = engine_live;
    // 2 (node, parameters) + 5 (table, model, node, geometry, material) + 6 x 4 (point, arrays).
    for (unsigned nth = 1; nth <= 31; ++nth) {
        refuse = nth;
        EXPECT_EQ(create(3, 2), 0u) << nth;
        EXPECT_EQ(ids(), (std::vector<uint32_t>{first})) << nth;
        EXPECT_EQ(live, kept) << nth;
        EXPECT_EQ(engine_live, kept_engine) << nth;
    }
    refuse = 0;
    refuse_unlock = true;
    EXPECT_EQ(create(3, 2), 0u);
    EXPECT_EQ(live, kept);
    EXPECT_EQ(engine_live, kept_engine);
    refuse_unlock = false;
    calls.clear();
    EXPECT_EQ(create(256, 256), 0u);
    EXPECT_EQ(calls.count(gva::TitleAlloc), 0u);
    EXPECT_EQ(create(2, 32768), 0u);
    EXPECT_EQ(create(3, 2), 2u);
}

// ---- Simulation ----

// Id 0 and an unknown id print and answer 1; mode 0 answers 0 and touches nothing; iterations 0
// only rewrite the vertices and the sphere.
TEST_F(ClothTest, SimulationLookUpAndModes) {
    EXPECT_EQ(simulate(0), 1u);
    EXPECT_EQ(prints(), (std::vector<uint32_t>{0x271674}));
    const uint32_t id = create(3, 3);
    calls.clear();
    EXPECT_EQ(simulate(5), 1u);
    EXPECT_EQ(prints(), (std::vector<uint32_t>{0x27169C}));

    store32(params_of(id) + kMode, 0);
    put3(point_of(id, 4) + kVelocity, 1, 2, 3);
    calls.clear();
    EXPECT_EQ(simulate(id), 0u);
    EXPECT_TRUE(calls.calls().empty());
    EXPECT_EQ(vec(point_of(id, 4) + kPosition), (std::array<float, 3>{1, 1, 0}));

    store32(params_of(id) + kMode, 1);
    store32(params_of(id) + kIterations, 0);
    put3(point_of(id, 4) + kPosition, 7, 8, 9);
    const GuestVa frame = frame_of(id);
    store32(frame + 4, 0);
    EXPECT_EQ(simulate(id), 0u);
    EXPECT_EQ(vec(point_of(id, 4) + kPosition), (std::array<float, 3>{7, 8, 9}));
    EXPECT_EQ(vec(load32(frame + kFramePositions) + 48), (std::array<float, 3>{7, 8, 9}));
    EXPECT_EQ(f(frame + 4), kSphere[0]);
    EXPECT_TRUE(prints().empty());
    EXPECT_EQ(calls.of(gva::EngGeometryLock)[0].words, (std::vector<uint32_t>{geometry_of(id), 2}));
    EXPECT_EQ(calls.count(gva::EngGeometryUnlock), 1u);
}

// Modes 1 and 3 print per grid position and iteration and give no gravity; modes 2 and 4 give a
// movable point m x g (an immovable none). One template of no reach: only the drag.
TEST_F(ClothTest, GravityByMode) {
    set_templates({{0, 5, 0}});
    const uint32_t id = create(2, 3);
    store32(params_of(id) + kIterations, 2);
    guest_store<float>(params_of(id) + kMass, 3.0f);
    put3(params_of(id) + kGravity, 0.5f, -0.25f, 2.0f);
    store32(params_of(id) + kIntegration, 1);
    put3(point_of(id, 0) + kVelocity, 10, 20, 30);
    for (const uint32_t mode : {1u, 3u, 2u, 4u}) {
        store32(params_of(id) + kMode, mode);
        store32(point_of(id, 5) + kMovable, 0);
        calls.clear();
        simulate(id);
        const bool gravity = mode == 2 || mode == 4;
        EXPECT_EQ(prints_of(0x2716DC), gravity ? 0u : 12u) << mode;
        EXPECT_EQ(vec(point_of(id, 3) + kForce), gravity ? (std::array<float, 3>{1.5f, -0.75f, 6.0f})
                                                         : (std::array<float, 3>{0, 0, 0}))
            << mode;
        EXPECT_EQ(vec(point_of(id, 5) + kForce), (std::array<float, 3>{0, 0, 0})) << "immovable, last row";
        const std::array<float, 3> g0 = gravity ? std::array<float, 3>{1.5f, -0.75f, 6.0f} : std::array<float, 3>{};
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(f(point_of(id, 0) + kForce + 4 * c), float(double(kDragValue) * (10.0 * (c + 1)) + g0[c])) << mode;
    }
}

// The drag reaches every point but the last row's once per template; selector 1 prints per
// position, keeps the velocities and still moves every point by its last displacement; an
// immovable point keeps its velocity and moves by its displacement.
TEST_F(ClothTest, DragIntegrationAndDisplacement) {
    set_templates({{0, 9, 0}, {0, 9, 0}});
    const uint32_t id = create(2, 2);
    store32(params_of(id) + kMode, 1);
    for (uint32_t k = 0; k < 4; ++k) put3(point_of(id, k) + kVelocity, 1, 1, 1);
    simulate(id);
    EXPECT_EQ(f(point_of(id, 0) + kForce), 2 * kDragValue);
    EXPECT_EQ(f(point_of(id, 2) + kForce), 0.0f) << "last row";
    // Velocity (K / m) F h + v with K 1, m 1, h 0.5.
    EXPECT_EQ(f(point_of(id, 0) + kVelocity), float(double(float(2 * kDragValue)) * 0.5 + 1.0));
    EXPECT_EQ(f(point_of(id, 0) + kStep), float(double(f(point_of(id, 0) + kVelocity)) * 0.5));

    store32(params_of(id) + kIntegration, 1);
    store32(point_of(id, 1) + kMovable, 0);
    for (uint32_t k = 0; k < 4; ++k) put3(point_of(id, k) + kStep, 0.25f, 0, 0);
    const std::array<float, 3> v0 = vec(point_of(id, 0) + kVelocity), x0 = vec(point_of(id, 0) + kPosition);
    store32(params_of(id) + kIterations, 3);
    calls.clear();
    simulate(id);
    EXPECT_EQ(prints_of(0x27171C), 12u);
    EXPECT_EQ(vec(point_of(id, 0) + kVelocity), v0);
    float x = x0[0];
    for (int i = 0; i < 3; ++i) x = float(double(x) + 0.25);
    EXPECT_EQ(f(point_of(id, 0) + kPosition), x);
    store32(params_of(id) + kIntegration, 0);
    const std::array<float, 3> v1 = vec(point_of(id, 1) + kVelocity), x1 = vec(point_of(id, 1) + kPosition);
    store32(params_of(id) + kIterations, 1);
    simulate(id);
    EXPECT_EQ(vec(point_of(id, 1) + kVelocity), v1);
    EXPECT_EQ(f(point_of(id, 1) + kPosition), x1[0] + 0.25f);
}

// One spring between two points: the same float vector added to one end and taken from the other;
// a factor whose fabs equals the smallest acts, one just below it is dropped.
TEST_F(ClothTest, SpringForcesAndTheSmallestFactor) {
    set_templates({{0, 0, 1}});
    const uint32_t id = create(2, 2);
    store32(params_of(id) + kMode, 1);
    store32(params_of(id) + kIntegration, 1);
    const GuestVa p = point_of(id, 0), q = point_of(id, 2);
    put3(p + kPosition, 0, 0, 0);
    put3(q + kPosition, 0.6f, 0.8f, 1.2f);
    calls.clear();
    simulate(id);
    const std::array<float, 3> fp = vec(p + kForce), fq = vec(q + kForce);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(fp[c], -fq[c]) << c;
    EXPECT_NE(fp[2], 0.0f);

    // Length 1 + e, rest 1, ks 6, no velocities: f = -(6 e) / L; choose the rest so that |f| is
    // the constant, then just below it.
    put3(p + kVelocity, 0, 0, 0);
    const GuestVa rest = load32(p + kRestLength);
    for (const auto& [smallest, acts] : std::vector<std::pair<double, bool>>{{0, true}, {1, false}}) {
        put3(p + kPosition, 0, 0, 0);
        put3(q + kPosition, 0, 2.0f, 0);
        guest_store<float>(rest, 1.99999f);
        // f = -((2 - 1.99999) 6) / 2 in floats.
        const float e = float(double(2.0f - 1.99999f) * 6.0);
        const float fac = float(-double(e) / 2.0);
        guest_store<double>(kSmallest, smallest == 0 ? std::fabs(double(fac)) : std::nextafter(std::fabs(double(fac)), 1.0));
        put3(p + kForce, 0, 0, 0);
        simulate(id);
        EXPECT_EQ(f(q + kForce + 4) != 0.0f, acts) << smallest;
    }
}

// A missing point: as a spring's origin it prints and ends its column for the template; as the
// other end, in the force reset and in the mesh refresh it is passed over.
TEST_F(ClothTest, MissingPointsArePassedOver) {
    set_templates({{0, 0, 1}, {0, 1, 0}});
    const uint32_t id = create(2, 3);
    store32(params_of(id) + kMode, 2);
    const GuestVa table = load32(node_of(id) + kNodePoints), vertices = load32(frame_of(id) + kFramePositions);
    store32(table + 4 * 1, 0);   // column 1, row 0: an origin
    store32(table + 4 * 4, 0);   // column 0, row 2: the other end of (0, 1)'s spring
    put3(vertices + 12 * 4, 7, 7, 7);
    calls.clear();
    EXPECT_EQ(simulate(id), 0u);
    EXPECT_EQ(prints_of(0x2716F0), 2u) << "once per template";
    EXPECT_EQ(vec(vertices + 12 * 4), (std::array<float, 3>{7, 7, 7}));
    EXPECT_EQ(vec(vertices + 12 * 3), vec(point_of(id, 3) + kPosition));
    EXPECT_EQ(f(point_of(id, 2) + kForce + 4), -0.05f) << "the spring to the missing end is passed over";
}

// ---- The simulation against a plain C++ reference ----

struct RefPoint {
    float force[3], pos[3], step[3], vel[3];
    float kd[8], ks[8], rest[8];
    int movable;
};
struct RefCloth {
    int columns, rows, integration, iterations, mode;
    float h, mass, gravity[3];
    std::vector<Template> templates;
    std::vector<RefPoint> points;
};

// The Part's formulas with every named value a float, the square root and the absolute value of
// doubles; r() rounds each operation as the precision control does (single: to a float).
template <bool kSingle>
void reference_step(RefCloth& k, float drag, float numerator, double smallest) {
    const auto r = [](double v) { return kSingle ? double(float(v)) : v; };
    const auto at = [&](int c, int row) -> RefPoint& { return k.points[size_t(row * k.columns + c)]; };
    for (int it = 0; it < k.iterations; ++it) {
        for (int c = 0; c < k.columns; ++c)
            for (int row = 0; row < k.rows; ++row) {
                RefPoint& p = at(c, row);
                for (float& v : p.force) v = 0;
                if ((k.mode == 2 || k.mode == 4) && p.movable == 1)
                    for (int i = 0; i < 3; ++i) p.force[i] = float(r(double(k.gravity[i]) * k.mass));
            }
        for (size_t t = 0; t < k.templates.size(); ++t)
            for (int c = 0; c < k.columns; ++c)
                for (int row = 0; row < k.rows - 1; ++row) {
                    const int nc = k.templates[t].column + c, nr = k.templates[t].row + row;
                    RefPoint& p = at(c, row);
                    for (int i = 0; i < 3; ++i) p.force[i] = float(r(r(double(drag) * p.vel[i]) + p.force[i]));
                    if (!(nc >= 0 && nc < k.columns && nr >= 0 && nr < k.rows)) continue;
                    RefPoint& q = at(nc, nr);
                    float d[3], w[3];
                    for (int i = 0; i < 3; ++i) d[i] = float(r(double(p.pos[i]) - q.pos[i]));
                    for (int i = 0; i < 3; ++i) w[i] = float(r(double(p.vel[i]) - q.vel[i]));
                    const double sum = r(r(r(double(d[0]) * d[0]) + r(double(d[1]) * d[1])) + r(double(d[2]) * d[2]));
                    const float len = float(r(std::sqrt(sum)));
                    const float s = float(r(r(r(double(d[0]) * w[0]) + r(double(d[1]) * w[1])) + r(double(d[2]) * w[2])));
                    const float e = float(r(r(double(len) - p.rest[t]) * p.ks[t]));
                    const float v = float(r(r(double(p.kd[t]) * s) / len));
                    float fac = float(r(-r(double(e) + v) / len));
                    if (std::fabs(double(fac)) < smallest) fac = 0;
                    float force[3];
                    for (int i = 0; i < 3; ++i) force[i] = float(r(double(fac) * d[i]));
                    for (int i = 0; i < 3; ++i) p.force[i] = float(r(double(p.force[i]) + force[i]));
                    for (int i = 0; i < 3; ++i) q.force[i] = float(r(double(q.force[i]) - force[i]));
                }
        for (RefPoint& p : k.points) {
            if (k.integration == 1 || p.movable != 1) continue;
            const float force[3] = {p.force[0], p.force[1], p.force[2]};
            for (int i = 0; i < 3; ++i)
                p.vel[i] = float(r(r(r(r(double(numerator) / k.mass) * force[i]) * k.h) + p.vel[i]));
            for (int i = 0; i < 3; ++i) p.step[i] = float(r(double(p.vel[i]) * k.h));
        }
        for (RefPoint& p : k.points)
            for (int i = 0; i < 3; ++i) p.pos[i] = float(r(double(p.pos[i]) + p.step[i]));
    }
}

RefCloth read_cloth(GuestVa node, const std::vector<Template>& templates) {
    const GuestVa params = load32(node + kNodeParams), table = load32(node + kNodePoints);
    RefCloth k;
    k.columns = int(load32(params + kColumns));
    k.rows = int(load32(params + kRows));
    k.integration = int(load32(params + kIntegration));
    k.iterations = int(load32(params + kIterations));
    k.mode = int(load32(params + kMode));
    k.h = guest_load<float>(params + kTimeStep);
    k.mass = guest_load<float>(params + kMass);
    for (uint32_t i = 0; i < 3; ++i) k.gravity[i] = guest_load<float>(params + kGravity + 4 * i);
    k.templates = templates;
    for (int i = 0; i < k.columns * k.rows; ++i) {
        const GuestVa p = load32(table + 4 * uint32_t(i));
        RefPoint rp{};
        for (uint32_t c = 0; c < 3; ++c) {
            rp.force[c] = guest_load<float>(p + kForce + 4 * c);
            rp.pos[c] = guest_load<float>(p + kPosition + 4 * c);
            rp.step[c] = guest_load<float>(p + kStep + 4 * c);
            rp.vel[c] = guest_load<float>(p + kVelocity + 4 * c);
        }
        for (size_t t = 0; t < templates.size(); ++t) {
            rp.kd[t] = guest_load<float>(load32(p + kDamping) + 4 * uint32_t(t));
            rp.ks[t] = guest_load<float>(load32(p + kStiffness) + 4 * uint32_t(t));
            rp.rest[t] = guest_load<float>(load32(p + kRestLength) + 4 * uint32_t(t));
        }
        rp.movable = int(load32(p + kMovable));
        k.points.push_back(rp);
    }
    return k;
}

// A 3 x 3 cloth with moved points, one pinned, over three iterations in mode 2, bit for bit; also
// with spies at the run-time's square root and absolute value, which each spring then calls once.
TEST_F(ClothTest, SimulationMatchesTheReferenceBitForBit) {
    for (const bool spied : {false, true}) {
        for (const uint16_t control : {kPcDouble, kPcSingle}) {
            SCOPED_TRACE(testing::Message() << control << (spied ? " spied" : ""));
            store32(kListHead, 0);
            const uint32_t id = create(3, 3, 0.5f, 1.0f, 0.0f, 0, 0.37f, 1);
            store32(params_of(id) + kMode, 2);
            store32(params_of(id) + kIterations, 3);
            for (uint32_t k = 0; k < 9; ++k) {
                const GuestVa p = point_of(id, k);
                put3(p + kPosition, f(p + kPosition) + 0.03f * float(k % 4), f(p + kPosition + 4) - 0.05f * float(k % 3),
                     0.11f * float(k % 5) - 0.2f);
                put3(p + kVelocity, 0.01f * float(k), -0.02f * float(k % 2), 0.015f);
            }
            store32(point_of(id, 1) + kMovable, 0);
            RefCloth ref = read_cloth(node_of(id), kTemplates);
            std::unique_ptr<CallSpy> roots, magnitudes;
            if (spied) {
                roots = std::make_unique<CallSpy>(gva::CrtSqrt, 2);
                magnitudes = std::make_unique<CallSpy>(gva::CrtFabs, 2);
            }
            cpu.x87_control = control;
            EXPECT_EQ(simulate(id), 0u);
            cpu.x87_control = kPcDouble;
            if (spied) {
                EXPECT_GT(roots->calls().size(), 0u);
                EXPECT_EQ(magnitudes->calls().size(), roots->calls().size());
            }
            if (control == kPcSingle)
                reference_step<true>(ref, kDragValue, 1.0f, kSmallestValue);
            else
                reference_step<false>(ref, kDragValue, 1.0f, kSmallestValue);
            for (uint32_t k = 0; k < 9; ++k) {
                const GuestVa p = point_of(id, k);
                for (uint32_t c = 0; c < 3; ++c) {
                    EXPECT_EQ(load32(p + kPosition + 4 * c), fw(ref.points[k].pos[c])) << k << " " << c;
                    EXPECT_EQ(load32(p + kVelocity + 4 * c), fw(ref.points[k].vel[c])) << k << " " << c;
                    EXPECT_EQ(load32(p + kStep + 4 * c), fw(ref.points[k].step[c])) << k << " " << c;
                    EXPECT_EQ(load32(p + kForce + 4 * c), fw(ref.points[k].force[c])) << k << " " << c;
                }
            }
        }
    }
}

// ---- Accessors, destroy and drawing ----

uint32_t call_with(GuestVa va, const std::vector<uint32_t>& a) {
    switch (a.size()) {
        case 2: return call_guest(va, {a[0], a[1]});
        case 4: return call_guest(va, {a[0], a[1], a[2], a[3]});
        case 6: return call_guest(va, {a[0], a[1], a[2], a[3], a[4], a[5]});
    }
    ADD_FAILURE() << "no call of " << a.size() << " words";
    return 0;
}

// A column or row outside the grid names no point: (4, 1) and (0, 2) would reach points of the
// neighbouring rows, (1, 3) the word after the point table, which here points at a decoy. Each
// point accessor answers 1, prints nothing and reads and writes no point.
TEST_F(ClothTest, PointAccessorsRefuseAPointOutsideTheGrid) {
    const uint32_t id = create(3, 2);
    const GuestVa table = load32(node_of(id) + kNodePoints), decoy = kOut + 0x200, out = kOut + 0x40;
    const uint32_t after_table = load32(table + 4 * 6);
    store32(table + 4 * 6, decoy);
    for (uint32_t i = 0; i < kPointBytes; i += 4) store32(decoy + i, 0x5A5A5A5A);
    std::vector<uint32_t> before;
    for (uint32_t k = 0; k < 6; ++k)
        for (uint32_t i = 0; i < kPointBytes; i += 4) before.push_back(load32(point_of(id, k) + i));
    for (const auto& [column, row] : {std::pair{4u, 1u}, std::pair{0u, 2u}, std::pair{1u, 3u}}) {
        SCOPED_TRACE(testing::Message() << column << ", " << row);
        calls.clear();
        store32(out, 0xABCD);
        EXPECT_EQ(call_guest(gva::ClothSetPointPosition, {id, column, row, fw(4), fw(5), fw(6)}), 1u);
        EXPECT_EQ(call_guest(gva::ClothSetPointMovable, {id, column, row, 7}), 1u);
        EXPECT_EQ(call_guest(gva::ClothGetPointMovable, {id, column, row, out}), 1u);
        EXPECT_TRUE(prints().empty());
        EXPECT_EQ(load32(out), 0xABCDu);
    }
    std::vector<uint32_t> after;
    for (uint32_t k = 0; k < 6; ++k)
        for (uint32_t i = 0; i < kPointBytes; i += 4) after.push_back(load32(point_of(id, k) + i));
    EXPECT_EQ(after, before);
    for (uint32_t i = 0; i < kPointBytes; i += 4) EXPECT_EQ(load32(decoy + i), 0x5A5A5A5Au) << i;
    store32(table + 4 * 6, after_table);
}

// Every accessor found and not found (its text printed, the output and the field untouched); the
// point accessors from (1, 1) to (columns, rows); a point's new position left out of its build
// position and the geometry until the next step.
TEST_F(ClothTest, Accessors) {
    create(2, 2);
    const uint32_t id = create(3, 2);
    const GuestVa out = kOut + 0x40, p = params_of(id);
    const struct {
        GuestVa routine, text;
        std::vector<uint32_t> args;
        GuestVa field;   // the field a setter writes (0 for a getter)
        uint32_t value;  // what the field or the output holds after
    } rows[] = {
        {gva::ClothGetPointTable, 0x271898, {out}, 0, load32(node_of(id) + kNodePoints)},
        {gva::ClothGetColumns, 0x2718E0, {out}, 0, 3},
        {gva::ClothGetRows, 0x271928, {out}, 0, 2},
        {gva::ClothSetIterations, 0x271970, {6}, p + kIterations, 6},
        {gva::ClothGetIterations, 0x2719C0, {out}, 0, 6},
        {gva::ClothSetMode, 0x271B48, {4}, p + kMode, 4},
        {gva::ClothGetMode, 0x271B00, {out}, 0, 4},
        {gva::ClothSetTimeStep, 0x271B8C, {fw(0.125f)}, p + kTimeStep, fw(0.125f)},
        {gva::ClothGetTimeStep, 0x271BCC, {out}, 0, fw(0.125f)},
        {gva::ClothSetHidden, 0x271EA8, {1}, p + kHidden, 1},
        {gva::ClothGetHidden, 0x271E58, {out}, 0, 1},
        {gva::ClothSetPointMovable, 0x271A60, {3, 2, 5}, point_of(id, 5) + kMovable, 5},
        {gva::ClothGetPointMovable, 0x271AB0, {3, 2, out}, 0, 5},
        {gva::ClothGetPointMovable, 0x271AB0, {1, 1, out}, 0, 1},
        {gva::ClothSetPointPosition, 0x271A10, {1, 1, fw(4), fw(5), fw(6)}, point_of(id, 0) + kPosition, fw(4)},
        {gva::ClothSetPointPosition, 0x271A10, {3, 2, fw(7), fw(8), fw(9)}, point_of(id, 5) + kPosition + 8, fw(9)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<uint32_t> args = {7};
        args.insert(args.end(), row.args.begin(), row.args.end());
        calls.clear();
        store32(out, 0xABCD);
        const uint32_t before = row.field ? load32(row.field) : 0;
        EXPECT_EQ(call_with(row.routine, args), 1u);
        EXPECT_EQ(prints(), (std::vector<uint32_t>{row.text}));
        EXPECT_EQ(load32(out), 0xABCDu);
        if (row.field) {
            EXPECT_EQ(load32(row.field), before);
        }
        args[0] = id;
        calls.clear();
        EXPECT_EQ(call_with(row.routine, args), 0u);
        EXPECT_TRUE(prints().empty());
        EXPECT_EQ(load32(row.field ? row.field : out), row.value);
    }
    EXPECT_EQ(vec(point_of(id, 0) + kPosition), (std::array<float, 3>{4, 5, 6}));
    EXPECT_EQ(vec(point_of(id, 0) + kBuildPosition), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(vec(load32(frame_of(id) + kFramePositions)), (std::array<float, 3>{0, 0, 0}));
}

// Destroy the first, a middle and a missing id; an empty list prints; a second destroy through the
// same holder answers 1; the freed id comes back. A destroyed cloth gives back every block and
// engine object its creation made, its list node last, and leaves the other cloths' alone; a point
// its table no longer holds is passed over.
TEST_F(ClothTest, Destroy) {
    store32(kOut, 1);
    EXPECT_EQ(call_guest(gva::ClothDestroy, {kOut}), 1u);
    EXPECT_EQ(prints(), (std::vector<uint32_t>{0x271C0C}));
    using Blocks = std::map<GuestVa, uint32_t>;
    const auto added = [](const Blocks& now, const Blocks& before) {
        Blocks out;
        for (const auto& [b, n] : now)
            if (before.count(b) == 0) out[b] = n;
        return out;
    };
    std::map<uint32_t, Blocks> made, made_engine;
    for (uint32_t id = 1; id <= 4; ++id) {
        const Blocks before = live, before_engine = engine_live;
        ASSERT_EQ(create(2, 2), id);
        made[id] = added(live, before);
        made_engine[id] = added(engine_live, before_engine);
    }
    const GuestVa first = node_of(1), middle = node_of(3);
    // Point 1 of cloth 3 taken out of its table: its blocks are no longer the cloth's.
    const GuestVa dropped = point_of(3, 1);
    store32(load32(middle + kNodePoints) + 4, 0);
    for (const GuestVa b : {dropped, load32(dropped + kDamping), load32(dropped + kStiffness), load32(dropped + kRestLength)})
        made[3].erase(b);
    const GuestVa holder = kOut + 0x80;
    calls.clear();
    store32(holder, 1);
    EXPECT_EQ(call_guest(gva::ClothDestroy, {holder}), 0u);
    EXPECT_EQ(load32(holder), 0u);
    EXPECT_EQ(load32(kListHead), node_of(2));
    EXPECT_EQ(calls.of(gva::TitleFree).back().word(0), first);
    EXPECT_EQ(call_guest(gva::ClothDestroy, {holder}), 1u);
    store32(holder, 3);
    calls.clear();
    EXPECT_EQ(call_guest(gva::ClothDestroy, {holder}), 0u);
    EXPECT_EQ(calls.of(gva::TitleFree).back().word(0), middle);
    EXPECT_EQ(calls.count(gva::TitleFree), made[3].size());
    EXPECT_EQ(ids(), (std::vector<uint32_t>{2, 4}));
    store32(holder, 9);
    EXPECT_EQ(call_guest(gva::ClothDestroy, {holder}), 1u);
    EXPECT_EQ(load32(holder), 9u);
    EXPECT_TRUE(prints().empty());
    Blocks kept = made[2], kept_engine = made_engine[2];
    kept.insert(made[4].begin(), made[4].end());
    kept_engine.insert(made_engine[4].begin(), made_engine[4].end());
    for (const GuestVa b : {dropped, load32(dropped + kDamping), load32(dropped + kStiffness), load32(dropped + kRestLength)})
        kept[b] = live.at(b);
    EXPECT_EQ(live, kept);
    EXPECT_EQ(engine_live, kept_engine);
    EXPECT_EQ(create(2, 2), 1u);
}

// Through the title heap itself, its engine objects beside them: a thousand cloths of six shapes
// made and destroyed, each also stepped once, leave the heap's walk as the first six left it,
// with exactly the bytes in use there were before them.
class ClothHeapTest : public ClothTest {
protected:
    bool title_heap() const override { return true; }
};

TEST_F(ClothHeapTest, AThousandCreationsAndDestroysLeaveTheTitleHeapAsItWas) {
    const LogCapture quiet;  // the heap's counts of frees
    const uint64_t in_use = heap_account().used;
    store32(kOut, 0);
    const auto cycle = [&](uint32_t n) {
        const uint32_t id = create(3 + n % 3, 2 + n % 2);
        ASSERT_EQ(id, 1u) << n;
        store32(params_of(id) + kMode, 2);
        simulate(id);
        ASSERT_EQ(call_guest(gva::ClothDestroy, {kOut}), 0u) << n;
    };
    for (uint32_t n = 0; n < 6; ++n) cycle(n);  // every shape once
    const HeapAccount after_first = heap_account();
    EXPECT_EQ(after_first.used, in_use);
    for (uint32_t n = 6; n < 1000; ++n) cycle(n);
    EXPECT_EQ(heap_account(), after_first);
    EXPECT_TRUE(engine_live.empty());
    EXPECT_TRUE(refs.empty());
}

// The drawing walk: hidden, shown, hidden draws the middle one and answers 0; all hidden 1.
TEST_F(ClothTest, DrawAll) {
    EXPECT_EQ(call_guest(gva::ClothDrawAll, {}), 1u);
    for (int i = 0; i < 3; ++i) create(2, 2);
    for (const uint32_t id : {1u, 3u}) store32(params_of(id) + kHidden, 1);
    calls.clear();
    EXPECT_EQ(call_guest(gva::ClothDrawAll, {}), 0u);
    ASSERT_EQ(calls.count(kRender), 1u);
    EXPECT_EQ(calls.of(kRender)[0].word(0), load32(params_of(2) + kModel));
    store32(params_of(2) + kHidden, 7);
    calls.clear();
    EXPECT_EQ(call_guest(gva::ClothDrawAll, {}), 1u);
    EXPECT_EQ(calls.count(kRender), 0u);
}
}  // namespace
