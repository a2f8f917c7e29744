/*
 * Tests how the guest code writes a geometry to a chunk stream and reads it back. The tests build
 * a geometry with guest calls, compare the written bytes with a chunk put together by hand or read
 * them into a second geometry, and then damage single words or cut the bytes short. Struct data,
 * material list and extension chunk follow each other inside the geometry chunk, so the offsets
 * used here are sums of those parts. Meshes come from the base fixture's fakes, whose log shows
 * whether a read built any.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/geometry_fixture.h"
#include "title/engine/core/stream/stream_names.h"

GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)

using namespace eng_world;
using stream_test::append;
using stream_test::Bytes;
using stream_test::words;

namespace {
Bytes header(uint32_t type, uint32_t length) { return world_test::chunk_header(type, length); }
uint32_t bits(float f) { return world_test::float_bits(f); }
Bytes floats_bytes(std::initializer_list<float> f) {
    Bytes b;
    for (float x : f) append(b, words({bits(x)}));
    return b;
}
// The chunk of an empty material list, and an empty extension chunk.
Bytes empty_tail() {
    // The list's length of 16 is the 12-byte header of its struct chunk plus the 4-byte count.
    // With its own header the list takes 28 bytes, and the extension header adds 12.
    Bytes b = header(kChunkMaterialList, 16);
    append(b, header(eng_stream::kChunkStruct, 4));
    append(b, words({0}));
    append(b, header(eng_stream::kChunkExtension, 0));
    return b;
}
uint32_t word_at(const Bytes& b, size_t at) {
    // The top byte is widened to unsigned first, because a byte of 0x80 or more shifted by 24
    // would reach the sign bit of an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
void put_word(Bytes& b, size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(w >> (8 * i));
}
}  // namespace

class GeometryStreamTest : public GeometryTest {
protected:
    Bytes write(GuestVa g) {
        const GuestVa out = open_write();
        EXPECT_EQ(call_guest(gva::EngGeometryStreamWrite, {g, out}), g);
        return close_written(out);
    }
    GuestVa read(const Bytes& b) { return call_guest(gva::EngGeometryStreamRead, {inside(b, kChunkGeometry)}); }
    // The 3-vertex example: one set, one triangle (1, 2, 3), one target without normals.
    GuestVa example() {
        // The geometry takes 3 vertices and 1 triangle, in that order; the written record has the
        // triangle count first.
        const GuestVa g = create(3, 1, 0x04);
        put_floats(load32(g + kGeoSets), {0, 0.5f, 1, 0.5f, 1, 1});
        call_guest(gva::EngGeometrySetTriangleVertices, {g, triangle(g, 0), 1, 2, 3});
        put_floats(positions(g, 0), {0, 0, 0, 2, 0, 0, 0, 2, 0});
        put_floats(morph(g, 0) + kMtSphere, {1, 1, 0, 2});
        return g;
    }
};

TEST_F(GeometryStreamTest, ExampleChunkByteForByte) {
    const GuestVa g = example();
    // The 120 bytes are the record 28, three texture pairs 24, one triangle 8, the morph record 24
    // and three positions 36. The chunk's length adds the struct header, the list and the
    // extension: 132 + 28 + 12 = 172.
    EXPECT_EQ(call_guest(gva::EngGeometryStreamGetStructSize, {g}), 120u);
    EXPECT_EQ(call_guest(gva::EngGeometryStreamGetSize, {g}), 132u + 28u + 12u);
    Bytes expected = header(kChunkGeometry, 172);
    append(expected, header(eng_stream::kChunkStruct, 120));
    append(expected, words({0x00010004, 1, 3, 1, bits(1), bits(1), bits(1)}));
    append(expected, floats_bytes({0, 0.5f, 1, 0.5f, 1, 1}));
    // Each word packs two 16-bit values with the first in the high half: vertices 1 and 2, then
    // vertex 3 and the material, here 0xFFFF for none.
    append(expected, words({0x00010002, 0x0003FFFF}));
    append(expected, floats_bytes({1, 1, 0, 2}));
    // After the sphere come two words that say whether positions and normals follow: here
    // positions only.
    append(expected, words({1, 0}));
    append(expected, floats_bytes({0, 0, 0, 2, 0, 0, 0, 2, 0}));
    append(expected, empty_tail());
    EXPECT_EQ(write(g), expected);

    // Material 0 in the second word's low half.
    const GuestVa m = material(0x11);
    call_guest(gva::EngGeometrySetTriangleMaterial, {g, triangle(g, 0), m});
    const Bytes with_material = write(g);
    // The first triangle word lies behind two headers (24), the record (28) and the texture pairs
    // (24), at byte 76.
    EXPECT_EQ(word_at(with_material, 24 + 28 + 24), 0x00010002u);
    EXPECT_EQ(word_at(with_material, 24 + 28 + 28), 0x00030000u);
    EXPECT_EQ(word_at(with_material, 4), call_guest(gva::EngGeometryStreamGetSize, {g}));

    // Every write refused along the way stops the writer with 0.
    for (uint32_t accept : {0u, 12u, 24u, 52u, 76u, 84u, 140u, 160u})
        EXPECT_EQ(write_refused(gva::EngGeometryStreamWrite, g, accept), 0u) << accept;
    call_guest(gva::EngGeometryDestroy, {g});
    call_guest(gva::EngMaterialDestroy, {m});
}

TEST_F(GeometryStreamTest, NativeGeometryStoresRecordsOnly) {
    const GuestVa g = create(5, 3, kFmtNative | kFmtNormals);
    call_guest(gva::EngGeometryAddMorphTarget, {g});
    put_floats(morph(g, 1) + kMtSphere, {1, 2, 3, 4});
    // Only the 28-byte record and 24 bytes for each of the two targets are stored, 76 in all. Both
    // targets announce neither positions nor normals, although the format has the normals bit.
    EXPECT_EQ(call_guest(gva::EngGeometryStreamGetStructSize, {g}), 28u + 2 * 24u);
    const Bytes b = write(g);
    Bytes expected = header(kChunkGeometry, 12 + 76 + 28 + 12);
    append(expected, header(eng_stream::kChunkStruct, 76));
    append(expected, words({kFmtNative | kFmtNormals, 3, 5, 2, bits(1), bits(1), bits(1)}));
    append(expected, words({0, 0, 0, 0, 0, 0}));
    append(expected, floats_bytes({1, 2, 3, 4}));
    append(expected, words({0, 0}));
    append(expected, empty_tail());
    EXPECT_EQ(b, expected);

    // Read back without a mesh header from the extensions: refused, nothing left.
    EXPECT_EQ(read(b), 0u);
    // With one, the geometry comes back as it was.
    const GuestVa mesh = engine_test::kScratch + 0x900;
    ScopedFake ext(gva::EngRegistryStreamRead, [&] {
        // The stream is fetched before the pushes shift the arguments, and argument 0 is read
        // again only after pop_args has restored them. Finding the extension chunk moves the
        // stream past its header, which is all there is of it, as its length is 0.
        const GuestVa s = stack_arg32(1);
        store32(stack_arg32(2) + kGeoMeshHeader, mesh);
        push32(0), push32(0), push32(eng_stream::kChunkExtension), push32(s);
        call(gva::EngStreamFindChunk, 0);
        pop_args(16);
        answer_eax(stack_arg32(0));
        ret();
    });
    const GuestVa back = read(b);
    ASSERT_NE(back, 0u);
    EXPECT_EQ(load32(back + kGeoMeshHeader), mesh);
    EXPECT_EQ(load32(back + kGeoMorphCount), 2u);
    EXPECT_EQ(floats(morph(back, 1) + kMtSphere, 4), (std::vector<float>{1, 2, 3, 4}));
    // The mesh came from the extension, so no build may have been asked for.
    EXPECT_TRUE(built.empty());
    for (GuestVa x : {g, back}) call_guest(gva::EngGeometryDestroy, {x});
}

TEST_F(GeometryStreamTest, RoundTripRestoresTheGeometry) {
    const uint32_t flags = 0x00020000 | kFmtStrips | kFmtColours | kFmtNormals | 0x20 | 0x40 | 0x02000000;
    const GuestVa g = create(4, 2, flags);
    call_guest(gva::EngGeometryAddMorphTarget, {g});
    put_floats(g + kGeoCoefficients, {0.5f, 0.25f, 2.0f});
    for (uint32_t i = 0; i < 16; ++i) store8(load32(g + kGeoColours) + i, static_cast<uint8_t>(0xC0 + i));
    for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t i = 0; i < 8; ++i) storef32(load32(g + kGeoSets + 4 * k) + 4 * i, float(10 * k + i));
    for (uint32_t t = 0; t < 2; ++t) {
        // Four positions are 12 floats; the other 12 run on into the normals, so this relies on
        // the normals lying straight behind the positions.
        for (uint32_t i = 0; i < 24; ++i) storef32(positions(g, t) + 4 * i, float(100 * t + i) / 4);
        put_floats(morph(g, t) + kMtSphere, {float(t), 1, 2, 3});
    }
    const GuestVa a = material(0xAA), b = material(0xBB);
    call_guest(gva::EngGeometrySetTriangleVertices, {g, triangle(g, 0), 0, 1, 2});
    call_guest(gva::EngGeometrySetTriangleVertices, {g, triangle(g, 1), 3, 2, 1});
    // Triangle 0 gets b first, so b becomes list entry 0 and a entry 1, the reverse of their
    // creation.
    call_guest(gva::EngGeometrySetTriangleMaterial, {g, triangle(g, 0), b});
    call_guest(gva::EngGeometrySetTriangleMaterial, {g, triangle(g, 1), a});
    const Bytes bytes = write(g);
    // The size leaves out the geometry chunk's own 12-byte header.
    EXPECT_EQ(bytes.size(), 12 + call_guest(gva::EngGeometryStreamGetSize, {g}));

    const GuestVa back = read(bytes);
    ASSERT_NE(back, 0u);
    for (uint32_t f : {kGeoFormat, kGeoTriCount, kGeoVertCount, kGeoMorphCount, kGeoSetCount})
        EXPECT_EQ(load32(back + f), load32(g + f)) << f;
    EXPECT_EQ(floats(back + kGeoCoefficients, 3), (std::vector<float>{0.5f, 0.25f, 2.0f}));
    EXPECT_EQ(guest_bytes(load32(back + kGeoColours), 16), guest_bytes(load32(g + kGeoColours), 16));
    for (uint32_t k = 0; k < 2; ++k)
        EXPECT_EQ(floats(load32(back + kGeoSets + 4 * k), 8), floats(load32(g + kGeoSets + 4 * k), 8));
    EXPECT_EQ(guest_bytes(triangle(back, 0), 16), guest_bytes(triangle(g, 0), 16));
    for (uint32_t t = 0; t < 2; ++t) {
        EXPECT_EQ(floats(positions(back, t), 24), floats(positions(g, t), 24));
        EXPECT_EQ(floats(morph(back, t) + kMtSphere, 4), floats(morph(g, t) + kMtSphere, 4));
    }
    ASSERT_EQ(load32(back + kGeoMaterials + kListCount), 2u);
    // The material read back is recognised by its colour, not by its address.
    const GuestVa rb = call_guest(gva::EngGeometryGetTriangleMaterial, {back, triangle(back, 0)});
    EXPECT_EQ(load32(rb + kMatColour), 0xBBu);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(load32(back + kGeoMeshHeader), built[0].header);
    EXPECT_EQ(built[0].strips, 1u);
    const GuestVa ra = call_guest(gva::EngMaterialListGet, {back + kGeoMaterials, 1});
    // The build list is given material addresses, not indices, so the expected triangle names
    // entry 1 of the list read back.
    EXPECT_EQ(built[0].triangles[1], (geometry_test::BuiltTriangle{ra, 3, 2, 1}));
    EXPECT_EQ(load32(kMatDefaults), bits(1.0f)) << "defaults back to 1.0 after the list";

    // The struct record alone, the stream left after the struct chunk.
    const GuestVa s = inside(bytes, kChunkGeometry), rec = engine_test::kScratch + 0x800;
    const GuestVa len = engine_test::kScratch + 0x840;
    EXPECT_EQ(call_guest(gva::EngGeometryStreamReadStruct, {s, rec, len}), rec);
    // This length includes the 12-byte chunk header, which the struct size does not.
    EXPECT_EQ(load32(len), 12 + call_guest(gva::EngGeometryStreamGetStructSize, {g}));
    // The written format carries the set count, 2, in bits 16 to 23, so those bits are added to
    // the geometry's word before comparing.
    EXPECT_EQ(load32(rec + kRecFormat), load32(g + kGeoFormat) | 0x00020000);
    EXPECT_EQ(loadf32(rec + kRecCoefficients + 8), 2.0f);
    EXPECT_EQ(call_guest(gva::EngStreamFindChunk, {s, kChunkMaterialList, 0, 0}), 1u);

    for (GuestVa x : {g, back}) call_guest(gva::EngGeometryDestroy, {x});
    for (GuestVa m : {a, b}) call_guest(gva::EngMaterialDestroy, {m});
}

TEST_F(GeometryStreamTest, DamagedChunksLeaveNoGeometry) {
    const GuestVa g = example();
    const Bytes good = write(g);
    call_guest(gva::EngGeometryDestroy, {g});
    const size_t morph_at = 24 + 28 + 24 + 8;  // the morph record of the example
    // Taken once the example is gone, so that whatever a refused read leaves behind shows as a
    // difference.
    const uint32_t blocks = live_blocks();

    // The stream ends inside the morph record.
    EXPECT_EQ(read(Bytes(good.begin(), good.begin() + morph_at + 10)), 0u);
    // The struct chunk too short for its counts.
    Bytes short_struct = good;
    // Byte 16 is the length word of the struct chunk, behind the geometry header and the struct's
    // type; 119 is one byte less than the contents need.
    put_word(short_struct, 16, 119);
    EXPECT_EQ(read(short_struct), 0u);
    // A morph record announcing normals the geometry has not.
    Bytes normals = good;
    // The normals word follows the 16-byte sphere and the positions word, at +20 in the morph
    // record.
    put_word(normals, morph_at + 20, 1);
    EXPECT_EQ(read(normals), 0u);
    // A material list that does not hold its count: the defaults still go back to 1.0.
    Bytes list = good;
    // The count lies behind the list's header and its struct header, at byte 168; it now claims
    // five materials where none follow.
    put_word(list, 24 + 120 + 24, 5);
    EXPECT_EQ(read(list), 0u);
    EXPECT_EQ(load32(kMatDefaults), bits(1.0f));
    // No material list at all.
    EXPECT_EQ(read(Bytes(good.begin(), good.begin() + 24 + 120)), 0u);
    // Checked once for all the refused reads above: each had to release its memory and destroy
    // what it had constructed.
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(constructed, destructed);

    // Chunks of other types before the material list are skipped.
    Bytes extra(good.begin(), good.begin() + 24 + 120);
    append(extra, header(0x77, 8));
    append(extra, words({1, 2}));
    append(extra, Bytes(good.begin() + 24 + 120, good.end()));
    // The added chunk is 12 bytes of header and 8 of data, so the enclosing length grows by 20,
    // from 172 to 192; otherwise the end of the geometry would fall outside it.
    put_word(extra, 4, word_at(good, 4) + 20);
    const GuestVa back = read(extra);
    ASSERT_NE(back, 0u);
    EXPECT_EQ(load16(triangle(back, 0) + 0), 1u);
    EXPECT_EQ(load16(triangle(back, 0) + 4), 3u);
    EXPECT_EQ(load16(triangle(back, 0) + kTriMaterial), 0xFFFFu);
    call_guest(gva::EngGeometryDestroy, {back});
}
