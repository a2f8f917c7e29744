/*
 * Tests the guest code that checks whether the materials' vertex ranges fit a geometry, and the
 * code that splits a geometry so that materials share no vertex. The fixture lays out small
 * geometries by hand in bump memory and replaces the geometry calls, qsort and the callback with
 * host fakes, several of which log their arguments or can be told to fail. The tests compare the
 * vertex map, triangles, vertex data and references, then break one step at a time. Each test
 * destroys its geometries, and TearDown gives up the fixture's own material references.
 */
#include <gtest/gtest.h>

#include <array>
#include <list>

#include "tests/title/engine/world_fixture.h"
#include "title/console/crt/crt_names.h"

GUEST_EXTERN(EngGeometryMaterialRangesFit, 0x18E930)
GUEST_EXTERN(EngGeometrySplitByMaterial, 0x18EAD8)
GUEST_EXTERN(EngGeometryGetFirstExtension, 0x17E8B4)
GUEST_EXTERN(EngGeometryCalcBoundingSphere, 0x17EA45)
GUEST_EXTERN(EngGeometryAddMorphTarget, 0x17EE6F)
GUEST_EXTERN(EngGeometryLock, 0x17F204)
GUEST_EXTERN(EngGeometryUnlock, 0x17F249)
GUEST_EXTERN(EngGeometryCreate, 0x17F38C)
GUEST_EXTERN(EngGeometryDestroy, 0x17F6FA)

namespace {
using Tri = std::array<int32_t, 4>;  // three vertices and the material index

constexpr GuestVa kGeoMemory = 0x02000000;  // fake geometries' records and arrays
constexpr GuestVa kCallback = stream_test::kTestRoutines + 0x500;
constexpr GuestVa kExtEntries = engine_test::kScratch + 0xE400;
// Bits 16 to 23 of the format hold the number of texture sets. The native bit lies just above
// them: 0x01000000 >> 16 is 0x100, which the mask 0xFF turns into 0 sets.
constexpr uint32_t kFmtColours = 0x08, kFmtNormals = 0x10, kFmtNative = 0x01000000;

// The cube over vertices x + 2y + 4z: bottom and top of material 0, the four sides of material 1.
const std::vector<Tri> kCube = {
    {0, 1, 3, 0}, {0, 3, 2, 0}, {4, 5, 7, 0}, {4, 7, 6, 0},  // bottom, top
    {0, 1, 5, 1}, {0, 5, 4, 1}, {2, 3, 7, 1}, {2, 7, 6, 1},  // y = 0, y = 1
    {0, 2, 6, 1}, {0, 6, 4, 1}, {1, 3, 7, 1}, {1, 7, 5, 1},  // x = 0, x = 1
};
}  // namespace

// Fakes of the geometry object: records and arrays taken from a bump region of their own, so
// that the memory table counts only what the split itself takes; a destroyed geometry drops its
// material list's array.
class GeometrySplitTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        next_ = kGeoMemory;
        test_guest_clear(kExtEntries, 0x100);
        fakes_.emplace_back(gva::EngGeometryCreate, [this] {
            const uint32_t n = stack_arg32(0), t = stack_arg32(1), flags = stack_arg32(2);
            // The request is logged before it can be refused, so a failed creation still counts in
            // created. More than 0xFFFF vertices are refused because triangles hold 16-bit
            // indices.
            created.push_back({n, t, flags});
            answer_eax(fail_create || n > 0xFFFF ? 0 : make(n, t, flags));
            ret();
        });
        fakes_.emplace_back(gva::EngGeometryLock, [this] {
            locks.push_back(stack_arg32(1));
            answer_eax(stack_arg32(0));
            ret();
        });
        fakes_.emplace_back(gva::EngGeometryUnlock, [this] {
            unlocked.push_back(stack_arg32(0));
            answer_eax(fail_unlock ? 0 : stack_arg32(0));
            ret();
        });
        fakes_.emplace_back(gva::EngGeometryDestroy, [this] {
            destroyed.push_back(stack_arg32(0));
            // The argument is read before the push moves the stack, and pop_args(4) removes it
            // again, so that ret() finds this routine's own return address.
            push32(stack_arg32(0) + 32);
            call(gva::EngMaterialListDeinit, 0);
            pop_args(4);
            answer_eax(1);
            ret();
        });
        fakes_.emplace_back(gva::EngGeometryAddMorphTarget, [this] {
            const GuestVa g = stack_arg32(0);
            const uint32_t i = load32(g + 24);
            if (fail_morph) {
                // Failure is -1, since 0 is a valid target index.
                answer_eax(0xFFFFFFFFu);
                return ret();
            }
            // The target goes into slot i before the count at +24 grows; make reserves eight
            // slots, so a geometry can hold no more than eight targets.
            add_target(g, i);
            store32(g + 24, i + 1);
            answer_eax(i);
            ret();
        });
        fakes_.emplace_back(gva::EngGeometryCalcBoundingSphere, [this] {
            const GuestVa target = stack_arg32(0), out = stack_arg32(1);
            spheres.push_back(target);
            // The values depend on the call number, which shows whose sphere landed where: the
            // first call writes 10, 11, 12, 13 and the second 20, 21, 22, 23.
            for (unsigned k = 0; k < 4; ++k) storef32(out + 4 * k, static_cast<float>(spheres.size() * 10 + k));
            answer_eax(target);
            ret();
        });
        fakes_.emplace_back(gva::EngGeometryGetFirstExtension, [] {
            answer_eax(kExtEntries);
            ret();
        });
        // The run-time's qsort for elements of any size: a stable insertion sort asking the guest
        // comparison through the table.
        fakes_.emplace_back(gva::CrtQsort, [] {
            const GuestVa base = stack_arg32(0), cmp = stack_arg32(3);
            const uint32_t count = stack_arg32(1), size = stack_arg32(2);
            auto less = [&](GuestVa a, GuestVa b) {
                // The arguments go on from right to left, so the comparison sees a first and b
                // second, and the caller drops the 8 bytes afterwards. A negative answer means a
                // sorts before b.
                push32(b);
                push32(a);
                call_indirect(cmp, gva::CrtQsort);
                pop_args(8);
                return static_cast<int32_t>(cpu.eax) < 0;
            };
            // Neighbours are swapped only when the later one is strictly less, so equal elements
            // keep their order.
            for (uint32_t i = 1; i < count; ++i)
                for (uint32_t j = i; j > 0 && less(base + size * j, base + size * (j - 1)); --j)
                    for (uint32_t k = 0; k < size; ++k) {
                        const uint8_t t = load8(base + size * j + k);
                        store8(base + size * j + k, load8(base + size * (j - 1) + k));
                        store8(base + size * (j - 1) + k, t);
                    }
            ret();
        });
        fakes_.emplace_back(kCallback, [this] {
            // Only the low 16 bits of the fourth argument are taken as the vertex count.
            const uint32_t n = stack_arg32(3) & 0xFFFF;
            seen = {stack_arg32(0), stack_arg32(1), n};
            // The map is copied during the call because it lives in a work array that the split
            // has freed by the time the test can look.
            seen_map.clear();
            for (uint32_t i = 0; i < n; ++i) seen_map.push_back(load16(stack_arg32(2) + 2 * i));
            answer_eax(0);
            ret();
        });
        // Two extensions: 8 bytes at +0x200, and one of size 0 at +0x208.
        store32(kExtEntries + 0, 0x200);
        store32(kExtEntries + 4, 8);
        // The entry's link at +0x30 leads to the second entry; that one's own link stays 0 from
        // the clearing above and ends the chain.
        store32(kExtEntries + 0x30, kExtEntries + 0x40);
        store32(kExtEntries + 0x40, 0x208);
        store32(kExtEntries + 0x44, 0);
    }
    void TearDown() override {
        // These are the references that geometry() kept from creating the materials; the
        // references of the lists go when the geometries are destroyed.
        for (GuestVa m : materials_) call_guest(gva::EngMaterialDestroy, {m});
        fakes_.clear();
        WorldTest::TearDown();
    }

    GuestVa bump(uint32_t bytes) {
        const GuestVa va = next_;
        // Sizes are rounded up to 16 bytes: the positions of six vertices take 72 bytes and
        // advance next_ by 80. Nothing is handed back; SetUp starts the region over.
        next_ += (bytes + 15) & ~15u;
        test_guest_clear(va, bytes);
        return va;
    }
    void add_target(GuestVa g, uint32_t i) {
        // The vertex count, the format and the target block are read from the geometry, so make
        // has to store them before it calls this. In a 28-byte target the owner is at +0, the
        // sphere at +4, the positions at +20 and the normals at +24; without normals that last
        // pointer stays 0.
        const uint32_t n = load32(g + 20);
        const GuestVa t = load32(g + 104) + 28 * i;
        store32(t, g);
        store32(t + 20, bump(12 * n));
        if (load32(g + 8) & kFmtNormals) store32(t + 24, bump(12 * n));
    }
    GuestVa make(uint32_t n, uint32_t t, uint32_t flags) {
        // The record is far larger than its fields need, to leave room for the extension bytes at
        // +0x200.
        const GuestVa g = bump(0x300);
        store8(g, 8);
        store32(g + 8, flags);
        store32(g + 16, t);
        store32(g + 20, n);
        store32(g + 24, 1);
        store32(g + 28, (flags >> 16) & 0xFF);
        store32(g + 44, bump(8 * t));
        // A triangle starts with material index 0xFFFF, that is -1, no material.
        for (uint32_t i = 0; i < t; ++i) store16(load32(g + 44) + 8 * i + 6, 0xFFFF);
        if (flags & kFmtColours) store32(g + 48, bump(4 * n));
        for (uint32_t s = 0; s < ((flags >> 16) & 0xFF); ++s) store32(g + 52 + 4 * s, bump(8 * n));
        store32(g + 104, bump(28 * 8));
        add_target(g, 0);
        return g;
    }

    // A geometry of n vertices with the triangles, `materials` materials in its list, `morphs`
    // targets, two texture sets, colours and normals; every per-vertex value tells its vertex
    // and target apart.
    GuestVa geometry(uint32_t n, const std::vector<Tri>& tris, uint32_t materials, uint32_t morphs = 1,
                     uint32_t flags = kFmtColours | kFmtNormals | 2u << 16) {
        const GuestVa g = make(n, static_cast<uint32_t>(tris.size()), flags);
        // make has already added target 0 and set the count to 1, so this starts at 1.
        for (uint32_t i = 1; i < morphs; ++i) {
            add_target(g, i);
            store32(g + 24, i + 1);
        }
        // A triangle is four 16-bit values, three vertices and the material; the cast stores -1 as
        // 0xFFFF and -2 as 0xFFFE.
        for (size_t i = 0; i < tris.size(); ++i)
            for (unsigned c = 0; c < 4; ++c) store16(load32(g + 44) + 8 * static_cast<uint32_t>(i) + 2 * c, static_cast<uint16_t>(tris[i][c]));
        for (uint32_t v = 0; v < n; ++v) {
            if (flags & kFmtColours) store32(load32(g + 48) + 4 * v, 0xC0000000u + v);
            for (uint32_t s = 0; s < ((flags >> 16) & 0xFF); ++s) {
                storef32(load32(g + 52 + 4 * s) + 8 * v, static_cast<float>(v));
                storef32(load32(g + 52 + 4 * s) + 8 * v + 4, static_cast<float>(100 * (s + 1) + v));
            }
            for (uint32_t i = 0; i < morphs; ++i) {
                const GuestVa t = load32(g + 104) + 28 * i;
                for (unsigned k = 0; k < 3; ++k) {
                    // Component 2 of vertex 2 in target 1 is 1000 + 20 + 2 = 1022, and its normal
                    // is -1022. The values stay distinct up to 100 vertices. The normal's factor
                    // is written -1000.0 because the indices are unsigned and an integer product
                    // would wrap.
                    storef32(load32(t + 20) + 12 * v + 4 * k, static_cast<float>(1000 * i + 10 * v + k));
                    if (flags & kFmtNormals) storef32(load32(t + 24) + 12 * v + 4 * k, static_cast<float>(-1000.0 * i - 10 * v - k));
                }
            }
        }
        call_guest(gva::EngMaterialListInit, {g + 32});
        for (uint32_t i = 0; i < materials; ++i) {
            // Creation gives the fixture one reference and the append adds the list's own.
            materials_.push_back(call_guest(gva::EngMaterialCreate, {}));
            call_guest(gva::EngMaterialListAppend, {g + 32, materials_.back()});
        }
        // Sixteen bytes cover both extensions: the first eight belong to the sized one, while the
        // rest start at the one of size 0 and must not be copied.
        for (uint32_t i = 0; i < 16; ++i) store8(g + 0x200 + i, static_cast<uint8_t>(0xA0 + i));
        return g;
    }

    // The range test's answer and flag (the flag word starts at 7).
    std::pair<uint32_t, uint32_t> ranges(GuestVa g) {
        const GuestVa flag = engine_test::kScratch + 0xE500;
        // Starting at 7 tells a flag left alone from one set to 0 or 1.
        store32(flag, 7);
        const uint32_t r = call_guest(gva::EngGeometryMaterialRangesFit, {g, flag});
        return {r, load32(flag)};
    }
    static std::vector<Tri> triangles(GuestVa g) {
        std::vector<Tri> out;
        for (uint32_t i = 0; i < load32(g + 16); ++i) {
            const GuestVa t = load32(g + 44) + 8 * i;
            // The material is read signed so that 0xFFFF compares as -1; vertices are unsigned.
            out.push_back({load16(t), load16(t + 2), load16(t + 4), load_s16(t + 6)});
        }
        return out;
    }

    struct Created {
        uint32_t n, t, flags;
        bool operator==(const Created&) const = default;
    };
    std::vector<Created> created;
    std::vector<uint32_t> locks;
    std::vector<GuestVa> unlocked, destroyed, spheres;
    std::array<uint32_t, 3> seen{};
    std::vector<uint16_t> seen_map;
    bool fail_create = false, fail_unlock = false, fail_morph = false;

private:
    std::list<ScopedFake> fakes_;
    std::vector<GuestVa> materials_;
    GuestVa next_ = kGeoMemory;
};

TEST_F(GeometrySplitTest, TheCubeFailsTheRangeTestAndSplitsToSixteenVertices) {
    const GuestVa old = geometry(8, kCube, 2, 3);
    // Both materials reach over vertices 0 to 7, so their ranges need 8 + 8 = 16 places where the
    // geometry has 8. The test itself succeeds and answers the geometry, with the flag at 0.
    EXPECT_EQ(ranges(old), std::make_pair(old, 0u));
    // Counted after the old geometry is built, because its material list already owns an array.
    const uint32_t blocks = live_blocks();
    const GuestVa g = call_guest(gva::EngGeometrySplitByMaterial, {old, kCallback});
    ASSERT_NE(g, 0u);
    EXPECT_EQ(created, (std::vector<Created>{{16, 12, kFmtColours | kFmtNormals | 2u << 16}}));
    EXPECT_EQ(locks, std::vector<uint32_t>{0xFFF});
    EXPECT_EQ(unlocked, std::vector<GuestVa>{g});
    // Creation gives one target, so the split had to add the other two to match the old three.
    EXPECT_EQ(load32(g + 24), 3u);
    // Material 0's vertices first, then material 1's, each in old order.
    const std::vector<uint16_t> map{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(seen, (std::array<uint32_t, 3>{old, g, 16}));
    EXPECT_EQ(seen_map, map);
    std::vector<Tri> want = kCube;
    // Material 1's copies start at 8, so its triangle (0, 2, 6) becomes (8, 10, 14), while
    // material 0's triangles keep their numbers. The order of the triangles does not change.
    for (Tri& t : want)
        for (unsigned c = 0; c < 3; ++c) t[c] += 8 * t[3];
    EXPECT_EQ(triangles(g), want);
    // Every target's positions and normals, the colours and both sets follow the map.
    for (uint32_t v = 0; v < 16; ++v) {
        const uint32_t o = map[v];
        EXPECT_EQ(load32(load32(g + 48) + 4 * v), 0xC0000000u + o);
        for (uint32_t s = 0; s < 2; ++s)
            EXPECT_EQ(loadf32(load32(g + 52 + 4 * s) + 8 * v + 4), static_cast<float>(100 * (s + 1) + o));
        for (uint32_t i = 0; i < 3; ++i) {
            const GuestVa t = load32(g + 104) + 28 * i;
            EXPECT_EQ(loadf32(load32(t + 20) + 12 * v + 8), static_cast<float>(1000 * i + 10 * o + 2));
            EXPECT_EQ(loadf32(load32(t + 24) + 12 * v + 4), static_cast<float>(-1000.0 * i - 10 * o - 1));
        }
    }
    // Each new target got its sphere.
    ASSERT_EQ(spheres.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(spheres[i], load32(g + 104) + 28 * i);
        // The sphere begins at +4 in the target and its fourth float lies 12 bytes further; the
        // three calls leave 13, 23 and 33 there.
        EXPECT_EQ(loadf32(spheres[i] + 4 + 12), static_cast<float>(10 * (i + 1) + 3));
    }
    // The same materials, one reference more each; the extension bytes of sized extensions.
    EXPECT_EQ(load32(g + 32 + 4), 2u);
    EXPECT_EQ(load32(load32(g + 32)), load32(load32(old + 32)));
    // The count at +24 is 3: one from creation, one from the old list and one from the new.
    EXPECT_EQ(load_s16(load32(load32(g + 32)) + 24), 3);
    EXPECT_EQ(guest_bytes(g + 0x200, 8), guest_bytes(old + 0x200, 8));
    EXPECT_EQ(load32(g + 0x208), 0u);
    EXPECT_EQ(live_blocks(), blocks + 1);  // only the new list's array
    call_guest(gva::EngGeometryDestroy, {g});
    call_guest(gva::EngGeometryDestroy, {old});
}

TEST_F(GeometrySplitTest, DisjointMaterialsPassAndKeepTheirVertexCount) {
    // The first triangle has material 1, so its vertices move behind those of material 0. The map
    // becomes 3, 4, 5, 0, 1, 2 and old vertex 0 is now number 3, yet no vertex is doubled.
    const GuestVa old = geometry(6, {{0, 1, 2, 1}, {3, 4, 5, 0}}, 2);
    EXPECT_EQ(ranges(old), std::make_pair(old, 1u));
    const GuestVa g = call_guest(gva::EngGeometrySplitByMaterial, {old, kCallback});
    ASSERT_NE(g, 0u);
    EXPECT_EQ(load32(g + 20), 6u);
    EXPECT_EQ(seen_map, (std::vector<uint16_t>{3, 4, 5, 0, 1, 2}));
    EXPECT_EQ(triangles(g), (std::vector<Tri>{{3, 4, 5, 1}, {0, 1, 2, 0}}));
    call_guest(gva::EngGeometryDestroy, {g});
    call_guest(gva::EngGeometryDestroy, {old});
}

TEST_F(GeometrySplitTest, TrianglesWithoutMaterialComeFirst) {
    // Vertex 2 serves both triangles and is doubled, making 3 + 3 = 6 vertices. The triangle of
    // index -1 sorts first and gets 0 to 2. With format 0 there are no normals, colours or sets to
    // copy, and a callback of 0 is accepted.
    const GuestVa old = geometry(5, {{0, 1, 2, 0}, {2, 3, 4, -1}}, 1, 1, 0);
    const GuestVa g = call_guest(gva::EngGeometrySplitByMaterial, {old, 0});
    ASSERT_NE(g, 0u);
    EXPECT_EQ(load32(g + 20), 6u);
    EXPECT_EQ(triangles(g), (std::vector<Tri>{{3, 4, 5, 0}, {0, 1, 2, -1}}));
    call_guest(gva::EngGeometryDestroy, {g});
    call_guest(gva::EngGeometryDestroy, {old});
}

TEST_F(GeometrySplitTest, RangeTestCountsEveryUsedRangeOnce) {
    struct Case {
        const char* what;
        uint32_t vertices;
        std::vector<Tri> tris;
        uint32_t materials;
        uint32_t answer_is_geometry, flag;
    };
    // A flag of 0 or 1 goes with the geometry as answer; an index outside the list answers 0 and
    // leaves the 7. In the second case materials 0 and 1 need 3 + 3 places for 3 vertices, and
    // unused material 2 adds none.
    const Case cases[] = {
        {"contiguous materials fit", 6, {{0, 1, 2, 0}, {3, 4, 5, 1}}, 2, 1, 1},
        {"an unused material adds nothing", 3, {{0, 1, 2, 0}, {0, 1, 2, 1}}, 3, 1, 0},
        {"no material is a range of its own", 3, {{0, 1, 2, 0}, {2, 1, 0, -1}}, 1, 1, 0},
        {"material beyond the list", 3, {{0, 1, 2, 2}}, 2, 0, 7},
        {"negative index other than -1", 3, {{0, 1, 2, -2}}, 2, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GuestVa g = geometry(c.vertices, c.tris, c.materials, 1, 0);
        const uint32_t blocks = live_blocks();
        const auto [answer, flag] = ranges(g);
        EXPECT_EQ(answer, c.answer_is_geometry ? g : 0u);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(live_blocks(), blocks);
        call_guest(gva::EngGeometryDestroy, {g});
    }
    // Native data: always fits, nothing allocated; a failed work array leaves the flag.
    const GuestVa native = geometry(1, kCube, 2, 1, kFmtNative);
    const size_t asked = allocations().size();
    EXPECT_EQ(ranges(native), std::make_pair(native, 1u));
    EXPECT_EQ(allocations().size(), asked);
    const GuestVa plain = geometry(8, kCube, 2, 1, 0);
    // The single work array is refused here, so there is neither an answer nor a verdict in the
    // flag.
    fail_allocation(1);
    EXPECT_EQ(ranges(plain), std::make_pair(0u, 7u));
    call_guest(gva::EngGeometryDestroy, {native});
    call_guest(gva::EngGeometryDestroy, {plain});
}

TEST_F(GeometrySplitTest, EveryFailureDestroysTheNewGeometryAndFreesTheWorkArrays) {
    struct Case {
        const char* what;
        unsigned failing_allocation;  // 0: none
        bool create, morph, unlock;
        bool destroys;
    };
    // The numbers follow the order in which the split allocates. Allocations 1 to 5 come before
    // the new geometry exists, so nothing needs destroying; from 6 on it exists and must go. A
    // refused creation also leaves nothing to destroy.
    const Case cases[] = {
        {"old normals", 1, false, false, false, false}, {"new normals", 2, false, false, false, false},
        {"old positions", 3, false, false, false, false}, {"new positions", 4, false, false, false, false},
        {"corner keys", 5, false, false, false, false},   {"vertex map", 6, false, false, false, true},
        {"material array", 7, false, false, false, true}, {"geometry", 0, true, false, false, false},
        {"morph target", 0, false, true, false, true},    {"unlock", 0, false, false, true, true},
    };
    // The default format brings normals, which the first two allocations need, and the second
    // target makes the split call the morph target fake, which can then fail.
    const GuestVa old = geometry(8, kCube, 2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        destroyed.clear();
        created.clear();
        fail_create = c.create;
        fail_morph = c.morph;
        fail_unlock = c.unlock;
        const uint32_t blocks = live_blocks();
        if (c.failing_allocation) fail_allocation(c.failing_allocation);
        EXPECT_EQ(call_guest(gva::EngGeometrySplitByMaterial, {old, kCallback}), 0u);
        EXPECT_EQ(live_blocks(), blocks);
        EXPECT_EQ(destroyed.size(), c.destroys ? 1u : 0u);
        // Failures 1 to 5 end the split before it asks for a geometry; the other cases log one
        // request, the refused one included.
        EXPECT_EQ(created.size(), c.failing_allocation != 0 && c.failing_allocation < 6 ? 0u : 1u);
    }
    fail_create = fail_morph = fail_unlock = false;
    call_guest(gva::EngGeometryDestroy, {old});
}
