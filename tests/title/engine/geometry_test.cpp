/*
 * Runs guest geometry routines through call_guest and checks both their answers and the words they
 * leave in guest memory. A geometry is followed from creation through morph targets, triangle
 * materials, lock and unlock, transform and destruction. Values set by the fixture or noted by its
 * fakes (reports, allocations, reallocs, built, destroyed_headers, freed_entries) show what the
 * routines asked for, and the fail_ switches make a chosen step refuse. The logs accumulate within
 * a test, so a check on a later call needs them cleared first or compared with the earlier
 * entries. Geometries and materials are reference counted, and the tests destroy what they create.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/geometry_fixture.h"

using namespace eng_world;
using geometry_test::BuiltTriangle;
using geometry_test::kH;
using world_test::Report;

namespace {
// The code that reports carry when an allocation or reallocation is refused.
constexpr uint32_t kOutOfMemory = 0x80000013;
}  // namespace

// Walks the expected layout with a running address, so a wrong size in one array shows up as a
// wrong pointer in those after it. Sizes are 4 bytes a vertex for colours, 8 a vertex for a set
// and 8 a triangle. The second case gives 16 + 3 * 32 + 16 = 128 bytes behind the header, and a
// morph block of 28 + 12 * 4 * 2 = 124.
TEST_F(GeometryTest, CreationLaysOutTheArraysBehindTheHeader) {
    const struct {
        int32_t v, t;
        uint32_t flags;
        // The set count comes from bits 16 to 23 when they are given: 0x000300FF asks for 3 sets,
        // and the stored format is 0xFB, without bit 0x04 and the count. With no count, 0x04 gives
        // one set, 0x80 gives two and neither gives none.
        uint32_t format, sets, colour_bytes, tri_bytes;
        bool normals;
    } cases[] = {
        {3, 1, 0x04, 0x04, 1, 0, 8, false},
        {4, 2, 0x000300FF, 0xFB, 3, 16, 16, true},
        {2, 0, 0x0E000080, 0x0E000080, 2, 0, 0, false},
        {5, 1, 0x08, 0x08, 0, 20, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Cleared for each case so that index 0 is this geometry's own block and index 1 its morph
        // block.
        allocations().clear();
        const GuestVa g = create(c.v, c.t, c.flags);
        ASSERT_NE(g, 0u);
        const uint32_t v = static_cast<uint32_t>(c.v);
        EXPECT_EQ(load8(g + kGeoType), kObjectTypeGeometry);
        EXPECT_EQ(load32(g + kGeoFormat), c.format);
        EXPECT_EQ(load32(g + kGeoSetCount), c.sets);
        EXPECT_EQ(load16(g + kGeoLock), 0u);
        EXPECT_EQ(geo_refs(g), 1);
        EXPECT_EQ(load32(g + kGeoMorphCount), 1u);
        EXPECT_EQ(load32(g + kGeoMeshHeader), 0u);
        EXPECT_EQ(floats(g + kGeoCoefficients, 3), (std::vector<float>{1.0f, 1.0f, 1.0f}));
        // Colours, sets, triangles, in that order, right behind the header.
        GuestVa next = g + kH;
        EXPECT_EQ(load32(g + kGeoColours), c.colour_bytes ? next : 0u);
        next += c.colour_bytes;
        // All eight slots are read, since those past the set count must hold 0 and must not
        // advance the address.
        for (uint32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(load32(g + kGeoSets + 4 * k), k < c.sets ? next : 0u) << k;
            if (k < c.sets) next += 8 * v;
        }
        EXPECT_EQ(load32(g + kGeoTriangles), c.tri_bytes ? next : 0u);
        next += c.tri_bytes;
        EXPECT_EQ(allocations().at(0), next - g);
        // 0xFFFF marks a triangle that has no material yet.
        for (int32_t k = 0; k < c.t; ++k) EXPECT_EQ(load16(triangle(g, k) + kTriMaterial), 0xFFFFu);
        // One morph target: its record, then its positions (and normals).
        const GuestVa block = load32(g + kGeoMorphBlock);
        EXPECT_EQ(allocations().at(1), 28 + 12 * v * (c.normals ? 2 : 1));
        EXPECT_EQ(load32(block + kMtOwner), g);
        EXPECT_EQ(positions(g, 0), block + 28);
        EXPECT_EQ(load32(block + kMtNormals), c.normals ? block + 28 + 12 * v : 0u);
        EXPECT_EQ(call_guest(gva::EngGeometryDestroy, {g}), 1u);
    }
    // One construction for each of the four cases.
    EXPECT_EQ(constructed, 4);
}

TEST_F(GeometryTest, CreationLimits) {
    // 65535 is the largest vertex count accepted; one more is refused with a report.
    const GuestVa big = create(65535, 0, 0);
    ASSERT_NE(big, 0u);
    call_guest(gva::EngGeometryDestroy, {big});
    EXPECT_TRUE(reports.empty());

    EXPECT_EQ(create(65536, 0, 0), 0u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].error_class, 2u);
    EXPECT_EQ(reports[0].code, 6u);
    reports.clear();
    // Both logs are emptied here so that the checks after the next four calls prove those refusals
    // neither report nor allocate.
    allocations().clear();
    EXPECT_EQ(create(-1, 0, 0), 0u);
    EXPECT_EQ(create(3, -1, 0), 0u);
    // A ninth set would have no pointer slot; a block beyond 32 bits cannot be asked for.
    EXPECT_EQ(create(3, 1, 0x00090000), 0u);
    // The triangles alone would take 8 * 0x7FFFFFFF = 17179869176 bytes, far more than a 32-bit
    // size can hold.
    EXPECT_EQ(create(65535, 0x7FFFFFFF, 0x00080000), 0u);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(allocations().empty());

    // A native geometry is its header alone; its target has no arrays whatever the count.
    const GuestVa native = create(100, 7, kFmtNative | kFmtNormals | 0x08);
    ASSERT_NE(native, 0u);
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{kH, 28}));
    EXPECT_EQ(load32(native + kGeoTriangles), 0u);
    EXPECT_EQ(load32(native + kGeoColours), 0u);
    EXPECT_EQ(positions(native, 0), 0u);
    EXPECT_EQ(load32(morph(native, 0) + kMtNormals), 0u);
    call_guest(gva::EngGeometryDestroy, {native});

    // The morph block refused: the geometry's block goes back, {2, 0x80000013} recorded.
    fail_allocation(2);
    EXPECT_EQ(create(3, 1, 0), 0u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, kOutOfMemory);
}

// With 2 vertices and normals, a target needs a 28-byte record and 24 + 24 = 48 bytes of arrays.
// The block holds all records first and then all arrays, so a change in the number of targets
// shifts the arrays of those that stay, and their pointers must follow.
TEST_F(GeometryTest, MorphTargetsGrowAndShrinkKeepingArrays) {
    const GuestVa g = create(2, 0, kFmtNormals);
    // Twelve floats fill both arrays of the target: six for the positions and six for the normals
    // right behind them.
    for (uint32_t i = 0; i < 12; ++i) storef32(positions(g, 0) + 4 * i, float(i));
    const GuestVa old_positions = positions(g, 0);
    // The fourth float of the sphere is its radius; it lies in the record, so it checks that
    // records survive as well as arrays.
    storef32(morph(g, 0) + kMtSphere + 12, 9.0f);

    EXPECT_EQ(call_guest(gva::EngGeometryAddMorphTargets, {g, 2}), 1u);
    EXPECT_EQ(load32(g + kGeoMorphCount), 3u);
    // The whole block is requested again at its new size: 3 * 76 = 228 bytes.
    EXPECT_EQ(reallocs, (std::vector<uint32_t>{3 * (28 + 48)}));
    const GuestVa block = load32(g + kGeoMorphBlock);
    EXPECT_EQ(positions(g, 0), block + 3 * 28);
    // The reallocation may move the block. If it stayed in place, the old arrays must have moved
    // up by the two new records, 2 * 28 = 56 bytes.
    if (old_positions == block + 28) {
        EXPECT_EQ(positions(g, 0), old_positions + 56);
    }
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(loadf32(positions(g, 0) + 4 * i), float(i));
    EXPECT_EQ(loadf32(morph(g, 0) + kMtSphere + 12), 9.0f);
    for (uint32_t t = 1; t < 3; ++t) {
        EXPECT_EQ(load32(morph(g, t) + kMtOwner), g);
        EXPECT_EQ(floats(morph(g, t) + kMtSphere, 4), std::vector<float>(4, 0.0f));
        EXPECT_EQ(positions(g, t), block + 3 * 28 + 48 * t);
        EXPECT_EQ(load32(morph(g, t) + kMtNormals), positions(g, t) + 24);
    }
    // Target 2 gets values unlike those of target 0, so that the removal below can show which
    // target took index 1.
    for (uint32_t i = 0; i < 12; ++i) storef32(positions(g, 2) + 4 * i, 100.0f + float(i));
    storef32(morph(g, 2) + kMtSphere, 7.0f);

    // A refused reallocation leaves everything as it was.
    fail_next_realloc = true;
    // Failure answers 0xFFFFFFFF, not 0. The report's third word is the refused size, 4 * 76 = 304
    // bytes.
    EXPECT_EQ(call_guest(gva::EngGeometryAddMorphTarget, {g}), 0xFFFFFFFFu);
    EXPECT_EQ(reports, (std::vector<Report>{{2, kOutOfMemory, 4 * (28 + 48)}}));
    EXPECT_EQ(load32(g + kGeoMorphCount), 3u);
    EXPECT_EQ(load32(g + kGeoMorphBlock), block);

    // Removing target 1 keeps 0 and 2 with their arrays, in a new block.
    EXPECT_EQ(call_guest(gva::EngGeometryRemoveMorphTarget, {g, 1}), g);
    EXPECT_EQ(load32(g + kGeoMorphCount), 2u);
    // Two records remain, so the arrays now start 2 * 28 = 56 bytes into the block.
    EXPECT_EQ(positions(g, 0), load32(g + kGeoMorphBlock) + 56);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(loadf32(positions(g, 0) + 4 * i), float(i));
        EXPECT_EQ(loadf32(positions(g, 1) + 4 * i), 100.0f + float(i));
    }
    EXPECT_EQ(loadf32(morph(g, 1) + kMtSphere), 7.0f);
    EXPECT_EQ(positions(g, 1), positions(g, 0) + 48);

    // Indexes outside the targets, and the last target, are refused.
    for (uint32_t bad : {2u, 0xFFFFFFFFu}) EXPECT_EQ(call_guest(gva::EngGeometryRemoveMorphTarget, {g, bad}), 0u);
    // Removing target 0 leaves the former target 2 as the sole one, which is why the first
    // position read below is 100.
    EXPECT_EQ(call_guest(gva::EngGeometryRemoveMorphTarget, {g, 0}), g);
    EXPECT_EQ(call_guest(gva::EngGeometryRemoveMorphTarget, {g, 0}), 0u);
    EXPECT_EQ(load32(g + kGeoMorphCount), 1u);
    EXPECT_EQ(loadf32(positions(g, 0)), 100.0f);
    call_guest(gva::EngGeometryDestroy, {g});
}

// The header is built at unlock from the triangle records, with material indexes resolved to
// materials. It stays valid until a lock of the triangles drops it, after which the next unlock
// must build again.
TEST_F(GeometryTest, UnlockBuildsTheMeshHeaderFromTheTriangles) {
    const GuestVa g = create(4, 3, kFmtStrips);
    const GuestVa m1 = material(1), m2 = material(2);
    const uint32_t verts[3][3] = {{0, 1, 2}, {2, 1, 3}, {3, 0, 1}};
    for (uint32_t i = 0; i < 3; ++i)
        call_guest(gva::EngGeometrySetTriangleVertices,
                   {g, triangle(g, i), 0x10000 | verts[i][0], verts[i][1], verts[i][2]});
    // The order of these two calls fixes the list: m2 gets index 0 and m1 index 1. Triangle 1 is
    // left without a material and reaches the build as 0.
    EXPECT_EQ(call_guest(gva::EngGeometrySetTriangleMaterial, {g, triangle(g, 0), m2}), g);
    call_guest(gva::EngGeometrySetTriangleMaterial, {g, triangle(g, 2), m1});
    EXPECT_EQ(call_guest(gva::EngGeometryUnlock, {g}), g);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].strips, 1u);
    EXPECT_EQ(built[0].triangles, (std::vector<BuiltTriangle>{{m2, 0, 1, 2}, {0, 2, 1, 3}, {m1, 3, 0, 1}}));
    EXPECT_EQ(load32(g + kGeoMeshHeader), built[0].header);

    // With a header, unlock changes nothing; a lock of the triangles drops it, others do not.
    EXPECT_EQ(call_guest(gva::EngGeometryUnlock, {g}), g);
    // 0x0A leaves out bit 1, the triangles' bit, so the header survives. Lock flags accumulate:
    // 0x0A and then 1 give the 0x0B checked below.
    EXPECT_EQ(call_guest(gva::EngGeometryLock, {g, 0x0A}), g);
    EXPECT_EQ(built.size(), 1u);
    EXPECT_TRUE(destroyed_headers.empty());
    call_guest(gva::EngGeometryLock, {g, 1});
    EXPECT_EQ(destroyed_headers, (std::vector<GuestVa>{built[0].header}));
    EXPECT_EQ(load32(g + kGeoMeshHeader), 0u);
    EXPECT_EQ(load16(g + kGeoLock), 0x0Bu);

    // A failed build answers 0 and leaves the header 0 (the list destroyed); the next one builds.
    fail_build = true;
    EXPECT_EQ(call_guest(gva::EngGeometryUnlock, {g}), 0u);
    EXPECT_EQ(load32(g + kGeoMeshHeader), 0u);
    fail_build = false;
    EXPECT_EQ(call_guest(gva::EngGeometryUnlock, {g}), g);
    EXPECT_EQ(load16(g + kGeoLock), 0x0Bu) << "the lock flags are the render code's to clear";

    // A material index outside the list names no material: the build is refused.
    call_guest(gva::EngGeometryLock, {g, 1});
    // The list holds two materials, so 0 and 1 are valid and 2 is the first index past the end.
    store16(triangle(g, 1) + kTriMaterial, 2);
    EXPECT_EQ(call_guest(gva::EngGeometryUnlock, {g}), 0u);
    call_guest(gva::EngGeometryDestroy, {g});
    call_guest(gva::EngMaterialDestroy, {m1});
    call_guest(gva::EngMaterialDestroy, {m2});

    // No triangles: the shared empty header. A native geometry has nothing to build from.
    const GuestVa empty = call_guest(gva::EngGeometryCreateEmpty, {world_test::float_bits(2.5f)});
    ASSERT_NE(empty, 0u);
    EXPECT_EQ(load32(empty + kGeoMeshHeader), kMeshHeaderEmpty);
    EXPECT_EQ(floats(morph(empty, 0) + kMtSphere, 4), (std::vector<float>{0, 0, 0, 2.5f}));
    call_guest(gva::EngGeometryDestroy, {empty});
    const GuestVa native = create(3, 1, kFmtNative);
    EXPECT_EQ(call_guest(gva::EngGeometryUnlock, {native}), 0u);
    call_guest(gva::EngGeometryDestroy, {native});
}

// A triangle stores a 16-bit index into the geometry's material list, and the list holds one
// reference for each entry however many triangles use it.
TEST_F(GeometryTest, TriangleMaterialsShareListEntries) {
    const GuestVa g = create(3, 3, 0), a = material(1), b = material(2);
    EXPECT_EQ(call_guest(gva::EngGeometrySetTriangleMaterial, {g, triangle(g, 0), a}), g);
    EXPECT_EQ(call_guest(gva::EngGeometrySetTriangleMaterial, {g, triangle(g, 1), a}), g);
    // One reference belongs to the creator and one to the list, although two triangles now name
    // the material.
    EXPECT_EQ(material_refs(a), 2) << "a listed material takes no new reference";
    call_guest(gva::EngGeometrySetTriangleMaterial, {g, triangle(g, 2), b});
    EXPECT_EQ(load16(triangle(g, 1) + kTriMaterial), 0u);
    EXPECT_EQ(load16(triangle(g, 2) + kTriMaterial), 1u);
    EXPECT_EQ(call_guest(gva::EngGeometryGetTriangleMaterial, {g, triangle(g, 2)}), b);
    call_guest(gva::EngGeometrySetTriangleMaterial, {g, triangle(g, 1), 0});
    EXPECT_EQ(load16(triangle(g, 1) + kTriMaterial), 0xFFFFu);
    EXPECT_EQ(call_guest(gva::EngGeometryGetTriangleMaterial, {g, triangle(g, 1)}), 0u);

    // The walk, and the coefficients set into every material.
    std::vector<GuestVa> seen;
    // A guest address for the callback. The fake placed there records its first argument, the
    // material, and answers 1, after which the walk goes on to the next one.
    const GuestVa walker = stream_test::kTestRoutines + 0x600;
    ScopedFake walk(walker, [&] {
        seen.push_back(stack_arg32(0));
        answer_eax(1);
        ret();
    });
    EXPECT_EQ(call_guest(gva::EngGeometryForAllMaterials, {g, walker, 0}), g);
    EXPECT_EQ(seen, (std::vector<GuestVa>{a, b}));
    put_floats(engine_test::kScratch, {0.1f, 0.2f, 0.3f});
    call_guest(gva::EngGeometrySetSurfaceCoefficients, {g, engine_test::kScratch});
    EXPECT_EQ(floats(b + kMatAmbient, 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    // The answer is an address inside the first listed material, not a copy; with an empty list it
    // is 0, as g2 shows below.
    EXPECT_EQ(call_guest(gva::EngGeometryGetSurfaceCoefficients, {g}), a + kMatAmbient);

    // A failed append leaves the triangle as it was.
    const GuestVa c = material(3), g2 = create(3, 1, 0);
    // Armed after the material and g2 exist, so the allocation refused is the one for the material
    // list.
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngGeometrySetTriangleMaterial, {g2, triangle(g2, 0), c}), 0u);
    EXPECT_EQ(load16(triangle(g2, 0) + kTriMaterial), 0xFFFFu);
    EXPECT_EQ(call_guest(gva::EngGeometryGetSurfaceCoefficients, {g2}), 0u);
    // The failed append must not keep a reference, or the material would outlive its last owner.
    EXPECT_EQ(material_refs(c), 1);
    for (GuestVa x : {g, g2}) call_guest(gva::EngGeometryDestroy, {x});
    EXPECT_EQ(material_refs(a), 1);
    for (GuestVa m : {a, b, c}) call_guest(gva::EngMaterialDestroy, {m});
}

// The geometry is given everything it can own here: a material, a mesh header, an instance entry
// and a second reference. The first destroy may just lower the count; the second must release it
// all.
TEST_F(GeometryTest, DestroyCountsReferencesAndReleasesEverythingAtTheLast) {
    const GuestVa g = create(3, 1, 0), m = material(5);
    call_guest(gva::EngGeometrySetTriangleMaterial, {g, triangle(g, 0), m});
    call_guest(gva::EngGeometryUnlock, {g});
    // An arbitrary value, recognisable when it turns up in freed_entries.
    store32(g + kGeoInstance, 0xCAFE00);
    EXPECT_EQ(call_guest(gva::EngGeometryAddRef, {g}), g);
    // Counted once all allocations are made, so the same number serves to show that nothing goes
    // at the first destroy and three blocks at the second.
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(call_guest(gva::EngGeometryDestroy, {g}), 1u);
    EXPECT_EQ(geo_refs(g), 1);
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_TRUE(freed_entries.empty());

    EXPECT_EQ(call_guest(gva::EngGeometryDestroy, {g}), 1u);
    EXPECT_EQ(freed_entries, (std::vector<GuestVa>{0xCAFE00}));
    EXPECT_EQ(destroyed_headers, (std::vector<GuestVa>{built.at(0).header}));
    EXPECT_EQ(destructed, 1);
    EXPECT_EQ(live_blocks(), blocks - 3) << "geometry, morph block, material array";
    EXPECT_EQ(material_refs(m), 1);
    call_guest(gva::EngMaterialDestroy, {m});
}

// The matrix is given as rows, with the translation in the fourth. The second point of target 1,
// (4, 0, 0), becomes (4 * 3 + 1, 2, 3) = (13, 2, 3).
TEST_F(GeometryTest, TransformMovesPointsAndNormalsAndRecomputesSpheres) {
    const GuestVa g = create(2, 0, kFmtNormals);
    call_guest(gva::EngGeometryAddMorphTarget, {g});
    for (uint32_t t = 0; t < 2; ++t) {
        put_floats(positions(g, t), {0, 0, 0, 2.0f * float(t + 1), 0, 0});
        put_floats(load32(morph(g, t) + kMtNormals), {1, 0, 0, 0, 0, 0});
    }
    // Builds the header now, so that the count of one build after the transform proves it was not
    // built again.
    call_guest(gva::EngGeometryUnlock, {g});
    // Scale x by 3, then move by (1, 2, 3).
    const GuestVa mx = geometry_test::kMatrix;
    put_floats(mx, {3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 0});
    EXPECT_EQ(call_guest(gva::EngGeometryTransform, {g, mx}), g);
    // Bits 2 and 4 are set without bit 1, which is why the header is kept.
    EXPECT_EQ(load16(g + kGeoLock), 6u);
    EXPECT_EQ(floats(positions(g, 1), 6), (std::vector<float>{1, 2, 3, 13, 2, 3}));
    EXPECT_EQ(floats(load32(morph(g, 1) + kMtNormals), 6), (std::vector<float>{1, 0, 0, 0, 0, 0}))
        << "normals renormalised, a zero one stays zero";
    // The x values run from 1 to 13, so the centre is 7 and the half extent 6; for target 0 they
    // run from 1 to 7, giving 4 and 3.
    EXPECT_EQ(floats(morph(g, 1) + kMtSphere, 4), (std::vector<float>{7, 2, 3, 6 * geometry_test::kRadiusFactor}));
    EXPECT_EQ(floats(morph(g, 0) + kMtSphere, 4), (std::vector<float>{4, 2, 3, 3 * geometry_test::kRadiusFactor}));
    EXPECT_EQ(built.size(), 1u) << "the header outlives a transform";

    // A failed unlock releases the caller's reference.
    call_guest(gva::EngGeometryAddRef, {g});
    call_guest(gva::EngGeometryLock, {g, 1});
    fail_build = true;
    EXPECT_EQ(call_guest(gva::EngGeometryTransform, {g, mx}), 0u);
    EXPECT_EQ(geo_refs(g), 1);
    fail_build = false;
    call_guest(gva::EngGeometryDestroy, {g});

    const GuestVa native = create(3, 0, kFmtNative);
    EXPECT_EQ(call_guest(gva::EngGeometryTransform, {native, mx}), 0u);
    // The refusal comes before any lock flag is set.
    EXPECT_EQ(load16(native + kGeoLock), 0u);
    call_guest(gva::EngGeometryDestroy, {native});
}

TEST_F(GeometryTest, ModuleAndExtensionWrappers) {
    // Starts the open count from a known 0, so that open and close can be checked as exact values.
    store32(kGeoOpenCount, 0);
    EXPECT_EQ(call_guest(gva::EngGeometryModuleOpen, {engine_test::kGlobals, 0x1400, 4}), engine_test::kGlobals);
    EXPECT_EQ(load32(kGeoPartOffset), 0x1400u);
    EXPECT_EQ(load32(kGeoOpenCount), 1u);
    EXPECT_EQ(call_guest(gva::EngGeometryModuleClose, {engine_test::kGlobals, 0x1400, 4}), engine_test::kGlobals);
    EXPECT_EQ(load32(kGeoOpenCount), 0u);
    // 0x99 is the identifier registered for the extension; an unknown one answers 0xFFFFFFFF,
    // since 0 could be a real offset.
    EXPECT_EQ(call_guest(gva::EngGeometryGetExtOffset, {0x99}), uint32_t(geometry_test::kBase));
    EXPECT_EQ(call_guest(gva::EngGeometryGetExtOffset, {0x98}), 0xFFFFFFFFu);
    const GuestVa first = call_guest(gva::EngGeometryGetFirstExtension, {});
    ASSERT_NE(first, 0u);
    EXPECT_EQ(load32(first + 8), 0x99u);

    const GuestVa g = create(3, 1, 0);
    uint16_t out[3] = {};
    const GuestVa outs = engine_test::kScratch + 0x100;
    call_guest(gva::EngGeometrySetTriangleVertices, {g, triangle(g, 0), 7, 8, 9});
    // A destination of 0 skips that vertex. The results are 16-bit words at outs and outs + 4, and
    // the middle one is not checked because nothing is asked for there.
    call_guest(gva::EngGeometryGetTriangleVertices, {g, triangle(g, 0), outs, 0, outs + 4});
    for (unsigned k = 0; k < 3; ++k) out[k] = load16(outs + 2 * k);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(call_guest(gva::EngGeometryForAllMeshes, {g, 0, 0}), 0u) << "no mesh header yet";
    call_guest(gva::EngGeometryDestroy, {g});
}
