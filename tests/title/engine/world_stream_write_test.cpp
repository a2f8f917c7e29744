#include <gtest/gtest.h>

#include <cstring>
#include <list>

#include "tests/title/engine/world_fixture.h"
#include "title/engine/world/world_stream_names.h"

using namespace eng_world_stream;
using stream_test::Bytes;

namespace {
constexpr GuestVa kWorld = engine_test::kScratch + 0xC000, kPlane = kWorld + 0x200, kLeafA = kWorld + 0x300,
                  kLeafB = kWorld + 0x400, kArrays = kWorld + 0x800, kPlanes = kWorld + 0x2000;

uint32_t word_at(const Bytes& b, size_t at) {
    uint32_t w;
    std::memcpy(&w, b.data() + at, 4);
    return w;
}

// The chunk types in stream order, descending into world, plane and leaf chunks and skipping
// every other chunk whole; each header's version word checked, each length checked to end
// inside its parent.
void walk(const Bytes& b, size_t at, size_t end, std::vector<uint32_t>& types) {
    while (at < end) {
        ASSERT_LE(at + 12, end);
        const uint32_t type = word_at(b, at), length = word_at(b, at + 4);
        EXPECT_EQ(word_at(b, at + 8), 0x0800FFFFu);
        types.push_back(type);
        ASSERT_LE(at + 12 + length, end);
        if (type == kChunkWorld || type == kChunkPlane || type == kChunkLeaf) walk(b, at + 12, at + 12 + length, types);
        at += 12 + length;
    }
}
}  // namespace

class WorldWriteTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        test_guest_clear(kWorld, 0x3000);
        storef32(kOriginFactor, 0.5f);
        fakes_.emplace_back(gva::EngPackedTreeSize, [] {
            answer_eax(stack_arg32(0) != 0 ? load32(stack_arg32(0)) : 0);
            ret();
        });
        fakes_.emplace_back(gva::EngWorldGetVector, [] {
            answer_eax(stack_arg32(0) + 104);
            ret();
        });
        // The world: root plane (axis 4, split 1.5, extents 1 and 2) over leaf A (2 vertices,
        // one triangle, a collision tree of 9 bytes) and leaf B (no vertices, one triangle).
        store8(kWorld, 7);
        store32(kWorld + kWorldFlags, kFlagColours | kFlagNormals | 0x20);
        store32(kWorld + kWorldSetCount, 2);
        call_guest(gva::EngMaterialListInit, {kWorld + kWorldMaterials});
        for (uint32_t k = 0; k < 3; ++k) storef32(kWorld + kWorldOrigin + 4 * k, 2.0f + k);
        for (uint32_t k = 0; k < 3; ++k) storef32(kWorld + 104 + 4 * k, 10.0f + k);
        store32(kWorld + kWorldRoot, kPlane);
        store32(kPlane + kPlaneAxis, 4);
        storef32(kPlane + kPlaneValue, 1.5f);
        store32(kPlane + kPlaneLeft, kLeafA);
        store32(kPlane + kPlaneRight, kLeafB);
        storef32(kPlane + kPlaneLeftExtent, 1.0f);
        storef32(kPlane + kPlaneRightExtent, 2.0f);
        leaf(kLeafA, 2, 1, 0x11);
        leaf(kLeafB, 0, 1, 0x22);
        const GuestVa tree = kArrays + 0x700;
        store32(tree, 9);
        for (uint32_t i = 4; i < 9; ++i) store8(tree + i, static_cast<uint8_t>(0xC0 + i));
        store32(kLeafA + kSectorTree, tree);
    }
    void TearDown() override {
        fakes_.clear();
        WorldTest::TearDown();
    }

    // A leaf with n vertices and t triangles whose array bytes all read `fill`.
    static void leaf(GuestVa s, uint32_t n, uint32_t t, uint8_t fill) {
        store32(s + kSectorType, 0xFFFFFFFFu);
        store16(s + kSectorVertices, static_cast<uint16_t>(n));
        store16(s + kSectorTriangles, static_cast<uint16_t>(t));
        store16(s + kSectorMaterialBase, 3);
        for (uint32_t k = 0; k < 3; ++k) storef32(s + kSectorMin + 4 * k, -1.0f - k), storef32(s + kSectorMax + 4 * k, 1.0f + k);
        const GuestVa arrays = kArrays + (fill & 0xF0) * 4;
        for (uint32_t i = 0; i < 0x100; ++i) store8(arrays + i, fill);
        for (uint32_t w : {kSectorTriangleArray, kSectorPositions, kSectorNormals, kSectorColours, kSectorSets, kSectorSets + 4})
            store32(s + w, arrays);
    }
    Bytes written() {
        const GuestVa s = open_write();
        EXPECT_EQ(call_guest(gva::EngWorldStreamWrite, {kWorld, s}), kWorld);
        return close_written(s);
    }
    uint32_t struct_size(GuestVa leaf) {
        return call_guest(gva::EngWorldSectorStreamGetStructSize, {leaf, kWorld, load32(kWorld + kWorldFlags)});
    }

    std::list<ScopedFake> fakes_;
};

TEST_F(WorldWriteTest, ChunksComeInTreeOrderWithTheirMeasuredLengths) {
    ext_bytes = 8;
    const Bytes b = written();
    std::vector<uint32_t> types;
    walk(b, 0, b.size(), types);
    EXPECT_EQ(types, (std::vector<uint32_t>{0x0B, 1, 8, 10, 1, 9, 1, 3, 9, 1, 3, 3}));
    EXPECT_EQ(word_at(b, 4), call_guest(gva::EngWorldStreamGetSize, {kWorld}));
    EXPECT_EQ(b.size(), 12 + word_at(b, 4));
    // The world record.
    const size_t rec = 24;
    EXPECT_EQ(word_at(b, rec + 0), 0u);
    EXPECT_EQ(word_at(b, rec + 4), world_test::float_bits(1.0f));  // 2 x 0.5
    EXPECT_EQ(word_at(b, rec + 16), world_test::float_bits(10.0f));
    EXPECT_EQ(word_at(b, rec + 28), 2u);   // triangles
    EXPECT_EQ(word_at(b, rec + 32), 2u);   // vertices
    EXPECT_EQ(word_at(b, rec + 36), 1u);   // plane sectors
    EXPECT_EQ(word_at(b, rec + 40), 2u);   // leaves
    EXPECT_EQ(word_at(b, rec + 44), 12u);  // 9 collision bytes rounded up
    EXPECT_EQ(word_at(b, rec + 48), 0x18u | 0x20 | 2u << 16 | kFlagSplitExtents);
    // Leaf A: 44 + 2 x (12 + 4 + 4 + 2 x 8) + 8 + 384; leaf B: 44 + 8 (no vertex arrays).
    EXPECT_EQ(struct_size(kLeafA), 44 + 2 * 36 + 8 + 384u);
    EXPECT_EQ(struct_size(kLeafB), 52u);
    EXPECT_EQ(call_guest(gva::EngWorldSectorStreamGetSize, {kLeafB, kWorld, 0}), 52 + 12 + 8 + 12u);
}

TEST_F(WorldWriteTest, FlagsAndCountsDecideWhichArraysAreWritten) {
    // A root leaf: field 0 = 1, no plane chunk.
    store32(kWorld + kWorldRoot, kLeafA);
    Bytes b = written();
    std::vector<uint32_t> types;
    walk(b, 0, b.size(), types);
    EXPECT_EQ(types, (std::vector<uint32_t>{0x0B, 1, 8, 9, 1, 3, 3}));
    EXPECT_EQ(word_at(b, 24), 1u);
    EXPECT_EQ(word_at(b, 24 + 36), 0u);
    // A negative set count writes no sets.
    store32(kWorld + kWorldSetCount, 0xFFFFFFFFu);
    EXPECT_EQ(struct_size(kLeafA), 44 + 2 * 20 + 8 + 384u);
    b = written();
    EXPECT_EQ(b.size(), 12 + word_at(b, 4));
    // Pre-built: only the records and the collision field, the tree and then zeros.
    store32(kWorld + kWorldFlags, kFlagPrebuilt | kFlagNormals);
    store32(kWorld + kWorldSetCount, 2);
    EXPECT_EQ(struct_size(kLeafA), 44 + 384u);
    b = written();
    EXPECT_EQ(b.size(), 12 + word_at(b, 4));
    size_t leaf_struct = 12 + 64;  // after the world and its struct chunk
    leaf_struct += 12 + word_at(b, leaf_struct + 4);  // the material list
    leaf_struct += 12;                                  // into the leaf chunk
    EXPECT_EQ(word_at(b, leaf_struct + 4), 44 + 384u);
    const size_t field = leaf_struct + 12 + 44;
    EXPECT_EQ(word_at(b, field), 9u);
    EXPECT_EQ(b[field + 8], 0xC8);
    for (size_t i = 9; i < 384; ++i) ASSERT_EQ(b[field + i], 0) << i;
}

TEST_F(WorldWriteTest, AFailedWriteAtAnyStepReturnsZero) {
    ext_bytes = 4;
    const size_t total = written().size();
    for (uint32_t accept = 0; accept < total; accept += 4) {
        SCOPED_TRACE(accept);
        ASSERT_EQ(write_refused(gva::EngWorldStreamWrite, kWorld, accept), 0u);
    }
    EXPECT_EQ(write_refused(gva::EngWorldStreamWrite, kWorld, static_cast<uint32_t>(total)), kWorld);
}

TEST_F(WorldWriteTest, TreesTheFormatCannotHoldAreRefused) {
    // A collision tree beyond the 384-byte field.
    store32(kArrays + 0x700, 385);
    const GuestVa s = open_write();
    EXPECT_EQ(call_guest(gva::EngWorldStreamWrite, {kWorld, s}), 0u);
    close_written(s);
    store32(kArrays + 0x700, 384);
    EXPECT_EQ(written().size() > 0, true);
    // 63 plane sectors along the left edge fit the counting walk; 64 do not.
    for (uint32_t depth : {63u, 64u}) {
        SCOPED_TRACE(depth);
        GuestVa child = kLeafB;
        for (uint32_t i = 0; i < depth; ++i) {
            const GuestVa p = kPlanes + 24 * i;
            store32(p + kPlaneAxis, 0);
            store32(p + kPlaneLeft, child);
            store32(p + kPlaneRight, kLeafA);
            child = p;
        }
        store32(kWorld + kWorldRoot, child);
        const GuestVa totals = engine_test::kScratch + 0xE600;
        const uint32_t ok = call_guest(gva::EngWorldCountSectors, {kWorld, totals, totals + 4, totals + 8, totals + 12, totals + 16});
        EXPECT_EQ(ok, depth == 63 ? 1u : 0u);
        if (ok) {
            EXPECT_EQ(load32(totals + 8), 63u);
            EXPECT_EQ(load32(totals + 12), 64u);
        }
        const GuestVa w = open_write();
        EXPECT_EQ(call_guest(gva::EngWorldStreamWrite, {kWorld, w}), depth == 63 ? kWorld : 0u);
        close_written(w);
    }
}
