// The instance data's builders: mesh records and triangle lists from a mesh header, the vertex
// fill of models with its morph-target blend, and the vertex fill of world sectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/engine/render/instancing_names.h"
#include "title/engine/render/instancing_records.h"

using namespace eng_instancing;
using Indices = std::vector<uint16_t>;

namespace {
using engine_test::kScratch;
// The blocks below are separate areas of scratch memory, and they all start below the 0xD000 bytes
// that SetUp clears.
constexpr GuestVa kHeader = kScratch, kLists = kScratch + 0x400, kRecords = kScratch + 0x1000;
constexpr GuestVa kOut = kScratch + 0x2000, kVertices = kScratch + 0x3000;
constexpr GuestVa kModel = kScratch + 0x8000, kGeometry = kScratch + 0x8100, kTargets = kScratch + 0x8200;
constexpr GuestVa kArrays = kScratch + 0x9000, kWorld = kScratch + 0xC000, kSector = kScratch + 0xC100;
// Nine words: position (3), normal (3), colour (1), u and v (2).
constexpr uint32_t kStride = 36;

// Narrowed to single so that the tests compare exact single values.
float f32(GuestVa va) { return static_cast<float>(loadf32(va)); }
GuestVa vertex(uint32_t i) { return kVertices + kStride * i; }
}  // namespace

class InstanceDataTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Fields that a test does not set therefore read as 0, whatever ran before.
        for (GuestVa a = kScratch; a < kScratch + 0xD000; a += 4) store32(a, 0);
    }
};

// ---- Mesh records -------------------------------------------------------------------------

struct MeshCase {
    const char* name;
    uint32_t flags;
    std::vector<Indices> lists;  // for unindexed meshes only the sizes count
    struct Expected {
        // The range runs from the lowest to the highest index in the list, including indices that
        // no written triangle uses. The written indices are relative to the lowest one.
        uint32_t first_vertex, vertex_count;
        Indices written;  // the record's index count is its size
    };
    std::vector<Expected> meshes;
};

class MeshRecordTest : public InstanceDataTest, public ::testing::WithParamInterface<MeshCase> {};

TEST_P(MeshRecordTest, RecordsAndTriangleLists) {
    const MeshCase& c = GetParam();
    store32(kHeader + kHeadFlags, c.flags);
    store16(kHeader + kHeadMeshCount, static_cast<uint16_t>(c.lists.size()));
    // The source lists are packed back to back, so an empty list has the same address as the one
    // after it.
    GuestVa list = kLists;
    for (uint32_t k = 0; k < c.lists.size(); ++k) {
        const GuestVa e = kHeader + kHeadEntries + kHeadEntrySize * k;
        store32(e + kEntryList, list);
        store32(e + kEntryCount, static_cast<uint32_t>(c.lists[k].size()));
        // A different value per entry shows that record k was built from entry k.
        store32(e + kEntryMaterial, 0x5000 + k);
        // Stores one 16-bit index and steps to the next with the comma operator.
        for (uint16_t x : c.lists[k]) store16(list, x), list += 2;
    }
    // A pattern other than 0 keeps an index that was never written from passing as a valid 0.
    for (GuestVa a = kOut; a < kOut + 0x100; a += 2) store16(a, 0xEEEE);
    call_guest(gva::EngInstanceBuildMeshes, {kRecords, kHeader, kOut, kVertices, kStride});

    GuestVa out = kOut;
    for (uint32_t k = 0; k < c.meshes.size(); ++k) {
        SCOPED_TRACE(k);
        const GuestVa r = kRecords + kMeshSize * k;
        const auto& m = c.meshes[k];
        // The output lists have no gaps. `out` advances by the indices actually written for the
        // earlier meshes, not by the length of their source lists, so dropped triangles move later
        // meshes forward.
        EXPECT_EQ(load32(r + kMeshIndices), out);
        EXPECT_EQ(load32(r + kMeshIndexCount), m.written.size());
        EXPECT_EQ(load32(r + kMeshFirstVertex), vertex(m.first_vertex));
        EXPECT_EQ(load32(r + kMeshVertexCount), m.vertex_count);
        EXPECT_EQ(load32(r + kMeshStride), kStride);
        EXPECT_EQ(load32(r + kMeshMaterial), 0x5000 + k);
        EXPECT_EQ(load32(r + kMeshEntry), kHeader + kHeadEntries + kHeadEntrySize * k);
        Indices got;
        for (size_t i = 0; i < m.written.size(); ++i) got.push_back(load16(out + 2 * i));
        EXPECT_EQ(got, m.written);
        out += 2 * static_cast<uint32_t>(m.written.size());
    }
}

// Parity follows the position in the strip, not the triangles kept: (8 7 9) starts at the odd
// position 3 and stays swapped after two drops. An empty list leaves the lowest index at 0xFFFF
// and the highest at 0, so its count wraps: 0 - 0xFFFF + 1 is 0xFFFF0002. In the plain list 9 to 3
// the seventh index makes no triangle, yet it sets the lowest index to 3 and counts as a vertex.
// Unindexed meshes move their base by the full vertex count: 0, 3, then 3 + 7 = 10.
INSTANTIATE_TEST_SUITE_P(
    Meshes, MeshRecordTest,
    ::testing::Values(
        // Parity across a strip: (q + p, q + (p xor 1), q + 2), local to the lowest index.
        MeshCase{"IndexedStripParity", kHeadStrips, {{10, 11, 12, 13, 14}}, {{10, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}}}},
        // (5 6 7) kept, (7 6 7) and (7 7 8) dropped, (8 7 9) kept; the next mesh follows what was written.
        MeshCase{"IndexedStripDropsDegenerates",
                 kHeadStrips,
                 {{5, 6, 7, 7, 8, 9}, {1, 2, 3}},
                 {{5, 5, {0, 1, 2, 3, 2, 4}}, {1, 3, {0, 1, 2}}}},
        MeshCase{"UnindexedStripKeepsEveryTriangle",
                 kHeadStrips | kHeadUnindexed,
                 {{0, 0, 0, 0, 0}},
                 {{0, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}}}},
        MeshCase{"ShortStripsHaveNoTriangles",
                 kHeadStrips,
                 {{3, 4}, {}, {6, 7, 8}},
                 {{3, 2, {}}, {0xFFFF, 0xFFFF0002u, {}}, {6, 3, {0, 1, 2}}}},
        MeshCase{"AllEqualIndicesGiveOneVertex", 0, {{4, 4, 4, 4, 4, 4}}, {{4, 1, {0, 0, 0, 0, 0, 0}}}},
        MeshCase{"ListsWriteWholeTrianglesOnly",
                 0,
                 {{9, 8, 7, 6, 5, 4, 3}, {1, 2, 3}},
                 {{3, 7, {6, 5, 4, 3, 2, 1}}, {1, 3, {0, 1, 2}}}},
        MeshCase{"UnindexedMeshesAdvanceTheirBase",
                 kHeadUnindexed,
                 {{0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
                 {{0, 3, {0, 1, 2}}, {3, 7, {0, 1, 2, 3, 4, 5}}, {10, 3, {0, 1, 2}}}}),
    [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

// ---- Model vertices -----------------------------------------------------------------------

class ModelVertexTest : public InstanceDataTest {
protected:
    // Three vertices, hence nine floats in each position or normal array.
    static constexpr uint32_t kCount = 3;
    void SetUp() override {
        InstanceDataTest::SetUp();
        store32(kModel + kModelGeometry, kGeometry);
        store32(kGeometry + kGeoVertexCount, kCount);
        // Two morph targets, so 0 and 1 are the valid target numbers.
        store32(kGeometry + kGeoTargetCount, 2);
        store32(kGeometry + kGeoTargets, kTargets);
        for (uint32_t t = 0; t < 2; ++t) {
            // The targets' arrays lie 0x400 apart, with the normals 0x200 behind the positions.
            const GuestVa pos = kArrays + 0x400 * t, nrm = pos + 0x200;
            store32(kTargets + kTargetSize * t + kTargetPositions, pos);
            store32(kTargets + kTargetSize * t + kTargetNormals, nrm);
            for (uint32_t i = 0; i < 3 * kCount; ++i) {
                storef32(pos + 4 * i, position(t, i));
                // Component i is 0.25 + i in target 0 and 0.5 + i in target 1; the blend test
                // recomputes these values.
                storef32(nrm + 4 * i, 0.25f * static_cast<float>(t + 1) + static_cast<float>(i));
            }
        }
        storef32(kModelDefaultNormal + 0, 0.0f);
        storef32(kModelDefaultNormal + 4, 1.0f);
        storef32(kModelDefaultNormal + 8, -0.5f);
        // The default colour's bytes are A1, A2, A3, A4 in the order r, g, b, a.
        for (uint32_t i = 0; i < 4; ++i) store8(kModelDefaultColour + i, static_cast<uint8_t>(0xA1 + i));
    }
    // Values whose blend rounds differently when a step is kept wider than single.
    static float position(uint32_t target, uint32_t i) {
        // `i` counts single components over the whole array: component c of vertex v is 3 * v + c.
        return target == 0 ? 1.0f / static_cast<float>(3 + i) : 7.123456f * static_cast<float>(i + 1) + 1e-3f;
    }
    static void morph(int16_t a, int16_t b, float rate = 0.3f, float pos = 0.7f) {
        // The target numbers are signed 16-bit values; a negative one is stored as its two's
        // complement bits.
        store16(kModel + kModelMorph + kMorphA, static_cast<uint16_t>(a));
        store16(kModel + kModelMorph + kMorphB, static_cast<uint16_t>(b));
        // The blend factor is the product of rate and position, 0.3 * 0.7 with the defaults.
        storef32(kModel + kModelMorph + kMorphRate, rate);
        storef32(kModel + kModelMorph + kMorphPosition, pos);
    }
    static void fill() { call_guest(gva::EngInstanceFillModelVertices, {kVertices, kModel, kGeometry, kStride}); }
};

TEST_F(ModelVertexTest, ColoursAndTextureCoordinatesFollowTheFormat) {
    const GuestVa colours = kArrays + 0x800, coords = kArrays + 0x900;
    store32(kGeometry + kGeoColours, colours);
    store32(kGeometry + kGeoTexCoords, coords);
    for (uint32_t i = 0; i < kCount; ++i) {
        for (uint32_t b = 0; b < 4; ++b) store8(colours + 4 * i + b, static_cast<uint8_t>(0x10 * (i + 1) + b));
        storef32(coords + 8 * i, 0.5f + static_cast<float>(i));
        storef32(coords + 8 * i + 4, -2.0f * static_cast<float>(i));
    }
    // The same target twice makes a plain copy, so only colours and coordinates matter here.
    morph(0, 0);
    store32(kGeometry + kGeoFormat, kFormatPrelit | kFormatTextured);
    // A mark that shows whether the fill wrote the coordinate.
    for (uint32_t i = 0; i < kCount; ++i) store32(vertex(i) + kVertexU, 0xCCCCCCCC);
    fill();
    for (uint32_t i = 0; i < kCount; ++i) {
        const uint32_t r = 0x10 * (i + 1);  // bytes r, g, b, a = r, r + 1, r + 2, r + 3
        // The bytes are stored as r, g, b, a, but the vertex wants a, r, g, b from the top down.
        // Vertex 0 has 10 11 12 13 and becomes 0x13101112.
        EXPECT_EQ(load32(vertex(i) + kVertexColour), (r + 3) << 24 | r << 16 | (r + 1) << 8 | (r + 2));
        EXPECT_EQ(f32(vertex(i) + kVertexU), 0.5f + static_cast<float>(i));
        EXPECT_EQ(f32(vertex(i) + kVertexV), -2.0f * static_cast<float>(i));
    }
    // Without pre-lit colours every vertex gets the default colour; untextured leaves u and v.
    store32(kGeometry + kGeoFormat, 0);
    for (uint32_t i = 0; i < kCount; ++i) store32(vertex(i) + kVertexU, 0xCCCCCCCC);
    fill();
    for (uint32_t i = 0; i < kCount; ++i) {
        // The default bytes A1 A2 A3 A4 go through the same reordering, which brings A4 to the
        // top.
        EXPECT_EQ(load32(vertex(i) + kVertexColour), 0xA4A1A2A3u);
        EXPECT_EQ(load32(vertex(i) + kVertexU), 0xCCCCCCCCu);
    }
}

TEST_F(ModelVertexTest, BlendRoundsEveryStepToSingleUnderBothPrecisions) {
    morph(0, 1, 0.3f, 0.7f);
    store32(kGeometry + kGeoFormat, kFormatNormals);
    const float t = 0.3f * 0.7f;
    // In these control words the x87 precision field selects double for 0x027F and single for
    // 0x007F. The result has to be the same in both modes.
    for (uint16_t control : {uint16_t{0x027F}, uint16_t{0x007F}}) {
        SCOPED_TRACE(control);
        cpu.x87_control = control;
        fill();
        for (uint32_t i = 0; i < kCount; ++i)
            for (uint32_t c = 0; c < 3; ++c) {
                const float a = position(0, 3 * i + c), b = position(1, 3 * i + c);
                // Separate float variables round after the subtraction, the multiplication and the
                // addition. Written as one expression with wider intermediates, the last bit could
                // differ from the routine's result.
                const float d = b - a, p = d * t, want = p + a;
                EXPECT_EQ(f32(vertex(i) + 4 * c), want) << i << "." << c;
                const float na = 0.25f + static_cast<float>(3 * i + c), nb = 0.5f + static_cast<float>(3 * i + c);
                const float nd = nb - na, np = nd * t;
                EXPECT_EQ(f32(vertex(i) + kVertexNormal + 4 * c), np + na);
            }
    }
}

TEST_F(ModelVertexTest, TargetsOutsideTheCountCopyTargetZero) {
    store32(kGeometry + kGeoFormat, kFormatNormals);
    struct Case {
        int16_t a, b;
    } cases[] = {{1, 2}, {2, 1}, {5, 5}, {-1, 1}, {1, -3}, {0, 0}};
    // With two targets, 2, 5 and the negative numbers are out of range. One bad number is enough:
    // {1, 2} copies target 0, not the valid target 1. {0, 0} is the regular copy, for comparison.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
        // Cleared so that the vertices of the previous case cannot pass for this one's.
        for (uint32_t i = 0; i < kCount * kStride; i += 4) store32(kVertices + i, 0);
        morph(c.a, c.b);
        fill();
        for (uint32_t i = 0; i < kCount; ++i)
            for (uint32_t c3 = 0; c3 < 3; ++c3) {
                EXPECT_EQ(f32(vertex(i) + 4 * c3), position(0, 3 * i + c3));
                EXPECT_EQ(f32(vertex(i) + kVertexNormal + 4 * c3), 0.25f + static_cast<float>(3 * i + c3));
            }
    }
}

TEST_F(ModelVertexTest, WithoutNormalsEveryVertexGetsTheDefaultNormal) {
    // The targets still have normal arrays, but without the format bit they are ignored, and the
    // default normal is written unblended.
    store32(kGeometry + kGeoFormat, 0);
    for (int16_t b : {int16_t{0}, int16_t{1}}) {  // a copy and a blend
        morph(0, b);
        fill();
        for (uint32_t i = 0; i < kCount; ++i) {
            EXPECT_EQ(f32(vertex(i) + kVertexNormal + 0), 0.0f);
            EXPECT_EQ(f32(vertex(i) + kVertexNormal + 4), 1.0f);
            EXPECT_EQ(f32(vertex(i) + kVertexNormal + 8), -0.5f);
        }
    }
}

// ---- Sector vertices ----------------------------------------------------------------------

TEST_F(InstanceDataTest, SectorVerticesScaleByteNormalsOrKeepTheirs) {
    constexpr uint32_t kCount = 2;
    const GuestVa pos = kArrays, nrm = kArrays + 0x100, coords = kArrays + 0x200, colours = kArrays + 0x300;
    // The sector fill takes its format from the world found through this global, not from an
    // argument.
    store32(kCurrentWorld, kWorld);
    store16(kSector + kSectorVertexCount, kCount);
    store32(kSector + kSectorPositions, pos);
    store32(kSector + kSectorNormals, nrm);
    store32(kSector + kSectorTexCoords, coords);
    store32(kSector + kSectorColours, colours);
    // The scale is read from guest memory, so the test has to provide it. With 1/127 the byte 127
    // becomes about 1 and -128 about -1.008: the result is not clamped.
    storef32(kSectorNormalScale, 1.0f / 127.0f);
    for (uint32_t i = 0; i < 4; ++i) store8(kSectorDefaultColour + i, static_cast<uint8_t>(0x51 + i));
    // Signed bytes, four per vertex. The fourth, 99 or 0, is not part of the normal and is not
    // expected anywhere in the output.
    const int8_t normals[2][4] = {{127, -128, 0, 99}, {-1, 64, -127, 0}};
    for (uint32_t i = 0; i < kCount; ++i) {
        for (uint32_t c = 0; c < 3; ++c) storef32(pos + 12 * i + 4 * c, 10.0f * static_cast<float>(i) + c);
        for (uint32_t b = 0; b < 4; ++b) store8(nrm + 4 * i + b, static_cast<uint8_t>(normals[i][b]));
        storef32(coords + 8 * i, 0.125f), storef32(coords + 8 * i + 4, 0.75f);
        store32(colours + 4 * i, 0x44332211);  // r 0x11, g 0x22, b 0x33, a 0x44
    }
    // 0xDEAD stands where the model fill takes its model; the expected output does not depend on
    // it.
    auto fill = [] { call_guest(gva::EngInstanceFillSectorVertices, {kVertices, 0xDEAD, kSector, kStride}); };

    store32(kWorld + kWorldFormat, kFormatNormals | kFormatPrelit | kFormatTextured);
    fill();
    for (uint32_t i = 0; i < kCount; ++i) {
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(f32(vertex(i) + 4 * c), 10.0f * static_cast<float>(i) + c);
            // The expected value multiplies by the same single-precision scale instead of dividing
            // by 127, which could round differently.
            EXPECT_EQ(f32(vertex(i) + kVertexNormal + 4 * c), static_cast<float>(normals[i][c]) * (1.0f / 127.0f));
        }
        EXPECT_EQ(load32(vertex(i) + kVertexColour), 0x44112233u);
        EXPECT_EQ(f32(vertex(i) + kVertexU), 0.125f);
        EXPECT_EQ(f32(vertex(i) + kVertexV), 0.75f);
    }

    // Marks the normals written by the first fill. Without the normals format the sector fill has
    // to leave them as they are, unlike the model fill, which writes a default normal.
    for (uint32_t i = 0; i < kCount; ++i)
        for (uint32_t c = 0; c < 3; ++c) store32(vertex(i) + kVertexNormal + 4 * c, 0xABAB0000 + c);
    store32(kWorld + kWorldFormat, 0);
    fill();
    for (uint32_t i = 0; i < kCount; ++i) {
        for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(load32(vertex(i) + kVertexNormal + 4 * c), 0xABAB0000 + c);
        // Without pre-lit colours the default bytes 51 52 53 54 are used, reordered with alpha on
        // top.
        EXPECT_EQ(load32(vertex(i) + kVertexColour), 0x54515253u);
    }
}
