/*
 * Tests how a skin is streamed: with its geometry in the standard form, in the native form that
 * carries a ready vertex stream, and in a legacy form attached to a model. Helpers build a skinned
 * geometry, run the write and size callbacks over it, and feed bytes to a read callback while
 * measuring how far the stream moved. Expected bytes are put together from guest memory and
 * literal words, then the skin read back is compared field by field. A malformed chunk must leave
 * the geometry's skin word, the live blocks and the vertex buffers as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "tests/title/engine/skin_fixture.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/skin/skin_names.h"

using namespace eng_skin;
using namespace skin_test;
using stream_test::Bytes;
using stream_test::words;

namespace {
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) stream_test::append(out, p);
    return out;
}
// Distinct words standing for a matrix, weights or data.
Bytes pattern(uint32_t n_words, uint32_t seed) {
    Bytes out;
    for (uint32_t i = 0; i < n_words; ++i) stream_test::append(out, words({seed + 0x01010101u * i}));
    return out;
}
Bytes drop_tail(Bytes b, size_t n) {
    b.resize(b.size() - n);
    return b;
}
// Three words of chunk header, the tag, the bone count and the skin's tables. The native test
// counts 2084 bytes in all, which leaves 2064 for the tables.
constexpr uint32_t kNativeHeader = 12 + 4 + 4 + kTablesBytes;
}  // namespace

class SkinChunkTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        set_descriptors({{0, 0, 2, 0, 0, 0}, {0, 0, 4, 0, 0, 0}});
        open();
        // The stream module's free list takes its first block now, not inside a counted read.
        call_guest(gva::EngStreamClose, {open_read(words({0})), 0});
    }
    // What the geometry's write callback gives; the size callback must agree.
    static Bytes written(GuestVa geometry) {
        const GuestVa s = open_write();
        EXPECT_EQ(call_guest(gva::EngSkinGeometryStreamWrite, {s, 0, geometry, 0, 4}), s);
        const Bytes out = close_written(s);
        EXPECT_EQ(call_guest(gva::EngSkinGeometryStreamSize, {geometry, 0, 4}), out.size());
        return out;
    }
    // A read callback over the bytes as one inner chunk; `tail` bytes follow the chunk. Gives
    // the result and the bytes the read left of the chunk and the tail.
    static std::pair<uint32_t, uint32_t> read(GuestVa routine, const Bytes& bytes, GuestVa object, uint32_t tail = 0) {
        Bytes all = bytes;
        // The tail is filled with 0xEE, so the read gets more bytes than its chunk has; going past
        // the chunk shows up as fewer bytes left.
        all.resize(bytes.size() + tail, 0xEE);
        const GuestVa s = open_read(all);
        const uint32_t result = call_guest(routine, {s, uint32_t(bytes.size()), object, 0, 4});
        // Taken before the close, while the stream can still be looked at. The check below also
        // pins the result: 0 on failure, otherwise the stream that was passed in.
        const uint32_t left = load32(s + eng_stream::kSize) - load32(s + eng_stream::kPosition);
        EXPECT_EQ(result == 0 ? 0u : s, result);
        call_guest(gva::EngStreamClose, {s, 0});
        return {result, left};
    }
    static Bytes guest(GuestVa va, uint32_t n) { return guest_bytes(va, n); }

    // A skinned standard geometry: two vertices, `bones` bones, every array a distinct pattern.
    GuestVa standard_skin(GuestVa geometry, uint32_t bones) {
        make_geometry(geometry, 2);
        const GuestVa skin = create(2, bones);
        if (bones == 0) {
            put_bytes(load32(skin + kWeights), pattern(8, 0xBE000001));  // no bone carries weight
        } else {
            // Bone indices are packed one to a byte, lowest first: 0x0100 puts the first weight on
            // bone 0 and the second on bone 1.
            set_vertex(skin, 0, 0x00000100, {0.5f, 0.5f, 0, 0});
            set_vertex(skin, 1, 0x01, {1.0f, 0, 0, 0});
            storef32(load32(skin + kWeights) + 12, 0x1p-140f);  // a denormal keeps its bits
        }
        put_bytes(load32(skin + kInverseBind), pattern(16 * bones, 0x40000000));
        call_guest(gva::EngGeometrySetSkin, {geometry, skin});
        return skin;
    }
    // A skinned native geometry: two vertices of k = 2 (stride 6), one bone in slot 0.
    GuestVa native_skin(GuestVa geometry) {
        make_geometry(geometry, 2, kGeomFlagNative);
        // Created for 0 vertices, because in the native form the weights are in the second stream
        // and not in index and weight arrays.
        const GuestVa skin = create(0, 1);
        call_guest(gva::EngSkinClearPalette, {skin});
        store32(skin + kPaletteToBone, 0);
        // All 256 entries must name a slot below the palette count, also those past the last bone.
        // The malformed cases set entry 200 to 1 in a skin with one bone and expect a refusal.
        for (uint32_t b = 0; b < 256; ++b) store32(skin + kBoneToPalette + 4 * b, 0);
        store32(skin + kPaletteCount, 1);
        store32(skin + kWeightsPerVertex, 2);
        // The stride is three bytes for each weight, so k = 2 gives 6, and two vertices take the
        // 12 bytes of data below.
        store32(skin + kStreamStride, 6);
        put_bytes(load32(skin + kInverseBind), pattern(16, 0x41000000));
        // Its second stream: a buffer record of the library and its data.
        const GuestVa buffer = kArrays + 0x100;
        // The record's first word is the address of the data; the check after a read follows it in
        // the same way.
        store32(buffer, buffer + 16);
        put_bytes(buffer + 16, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        store32(skin + kStreamBuffer, buffer);
        // Stored straight into the geometry, because the palette and stream fields were filled in
        // by hand and need no EngGeometrySetSkin.
        store32(geometry + kGeometryWordAt, skin);
        return skin;
    }
    // The bytes of a native payload: header, tag, bone count, the skin's tables, data, matrices.
    static Bytes native_payload(GuestVa skin, uint32_t tag, const Bytes& data, uint32_t bones = 1) {
        // The length word counts what follows the 12-byte chunk header. With 12 data bytes and one
        // bone the payload is 2084 + 12 + 64 = 2160 bytes and the length word is 2148.
        const uint32_t size = kNativeHeader + uint32_t(data.size()) + 64 * bones;
        return cat({words({1, size - 12, eng_stream::pack_version(0x32000, 0xFFFF), tag, bones}),
                    guest(skin + kPaletteToBone, kTablesBytes), data, pattern(16 * bones, 0x41000000)});
    }
};

TEST_F(SkinChunkTest, StandardFormByteForByteAndBack) {
    for (uint32_t bones : {2u, 0u}) {
        const GuestVa skin = standard_skin(kGeometry, bones);
        // Bone count, 4 index bytes per vertex, 16 weight bytes per vertex, then a marker word and
        // a 64-byte matrix for each bone. Two bones make 4 + 40 + 136 = 180 bytes; no bones make
        // 44.
        Bytes expected = cat({words({bones}), guest(load32(skin + kBoneIndices), 8), guest(load32(skin + kWeights), 32)});
        for (uint32_t b = 0; b < bones; ++b)
            expected = cat({expected, words({0xDEADDEAD}), guest(load32(skin + kInverseBind) + 64 * b, 64)});
        const Bytes bytes = written(kGeometry);
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(bytes.size(), 4u + 20 * 2 + 68 * bones);

        // Read back with other markers: they are skipped, everything else comes back bit for bit.
        Bytes changed = bytes;
        // Byte 44 is the first byte of bone 0's marker, behind the count and the 40 bytes of
        // indices and weights.
        if (bones) changed[4 + 40] = 0x11;
        make_geometry(kOtherGeometry, 2);
        EXPECT_NE(read(gva::EngSkinGeometryStreamRead, changed, kOtherGeometry).first, 0u);
        const GuestVa back = skin_of(kOtherGeometry);
        ASSERT_NE(back, 0u);
        EXPECT_EQ(field(back, kBoneCount), int32_t(bones));
        EXPECT_EQ(guest(load32(back + kBoneIndices), 8), guest(load32(skin + kBoneIndices), 8));
        EXPECT_EQ(guest(load32(back + kWeights), 32), guest(load32(skin + kWeights), 32));
        EXPECT_EQ(guest(load32(back + kInverseBind), 64 * bones), guest(load32(skin + kInverseBind), 64 * bones));
        EXPECT_EQ(field(back, kPaletteCount), field(skin, kPaletteCount)) << "the palette is built";
        // Both geometries serve again for the next bone count, so their skins are given up here.
        call_guest(gva::EngSkinGeometryDestruct, {kGeometry, 0, 4});
        call_guest(gva::EngSkinGeometryDestruct, {kOtherGeometry, 0, 4});
    }
}

TEST_F(SkinChunkTest, AGeometryWithoutSkinWritesNoChunk) {
    make_geometry(kGeometry, 3);
    EXPECT_TRUE(written(kGeometry).empty());
}

TEST_F(SkinChunkTest, NativeFormByteForByteAndBack) {
    const GuestVa skin = native_skin(kGeometry);
    const Bytes data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes bytes = written(kGeometry);
    EXPECT_EQ(bytes, native_payload(skin, 5, data));
    EXPECT_EQ(bytes.size(), 2084u + 12 + 64);

    make_geometry(kOtherGeometry, 2, kGeomFlagNative);
    // The reader passes this address plus 24 on when it assigns the skin, which the last check of
    // the test compares.
    store32(kOtherGeometry + kGeomInstance, 0x00450000);
    created.clear();
    EXPECT_NE(read(gva::EngSkinGeometryStreamRead, bytes, kOtherGeometry).first, 0u);
    const GuestVa back = skin_of(kOtherGeometry);
    ASSERT_NE(back, 0u);
    EXPECT_EQ(created, std::vector<uint32_t>{12});
    ASSERT_NE(load32(back + kStreamBuffer), 0u);
    EXPECT_NE(load32(back + kStreamBuffer), load32(skin + kStreamBuffer)) << "the stored buffer word is replaced";
    EXPECT_EQ(guest(load32(load32(back + kStreamBuffer)), 12), data);
    // The comparison stops before the buffer word. That word is streamed as the address of the
    // writer's buffer, which means nothing to the reader, so it is replaced by the buffer created
    // for the 12 data bytes.
    EXPECT_EQ(guest(back + kPaletteToBone, kStreamBuffer - kPaletteToBone),
              guest(skin + kPaletteToBone, kStreamBuffer - kPaletteToBone));
    EXPECT_EQ(field(back, kStreamStride), 6);
    EXPECT_EQ(load32(back + kInverseBind) % 16, 0u);
    EXPECT_EQ(guest(load32(back + kInverseBind), 64), pattern(16, 0x41000000));
    EXPECT_EQ(load32(back + kBoneIndices), 0u);
    ASSERT_EQ(assigned.size(), 1u);
    EXPECT_EQ(assigned[0].geometry, kOtherGeometry);
    EXPECT_EQ(assigned[0].skin, back);
    EXPECT_EQ(assigned[0].header, 0x00450000u + 24);
}

TEST_F(SkinChunkTest, MalformedChunksFailAndGiveBackWhatTheyTook) {
    const GuestVa native = native_skin(kGeometry);
    const Bytes data(12, 0x33);
    const GuestVa standard = standard_skin(kOtherGeometry, 2);
    const Bytes good_standard = written(kOtherGeometry);
    // Native tables with one field changed.
    const auto native_with = [&](uint32_t offset, uint32_t value, uint32_t tag = 5) {
        // The field is changed in guest memory because native_payload copies the tables from
        // there. It is put back so that the next case starts from a good skin.
        const uint32_t keep = load32(native + offset);
        store32(native + offset, value);
        const Bytes b = native_payload(native, tag, data);
        store32(native + offset, keep);
        return b;
    };
    const auto with_word = [](Bytes b, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(value >> (8 * i));
        return b;
    };
    Bytes indices_beyond = good_standard;
    // Byte 4 is the first index byte behind the bone count. The valid bones are 0 and 1.
    indices_beyond[4] = 2;  // vertex 0, weight 0 (0.5) on bone 2 of 2
    // An empty chunk with id 2 stands in front. The native header has to come first in the
    // payload, so the reader must not skip ahead to find it.
    Bytes native_after_other = cat({words({2, 0, eng_stream::pack_version(0x32000, 0xFFFF)}), native_payload(native, 5, data)});

    // The header length case claims 2149 where 2148 is right. The standard chunk with 257 bones
    // has its full 4 + 40 + 68 * 257 = 17520 bytes, so it is refused for the count and not for a
    // size that disagrees with it.
    const struct {
        const char* what;
        bool native_geometry;
        Bytes bytes;
    } cases[] = {
        {"native tag 4", true, native_payload(native, 4, data)},
        {"native k = 5", true, native_with(kWeightsPerVertex, 5)},
        {"native k = 0", true, native_with(kWeightsPerVertex, 0)},
        {"native stride not 3k", true, native_with(kStreamStride, 8)},
        {"native palette beyond bones", true, native_with(kPaletteCount, 2)},
        {"native palette names no bone", true, native_with(kPaletteToBone, 1)},
        {"native bone names no slot", true, native_with(kBoneToPalette + 4 * 200, 1)},
        {"native header not first", true, native_after_other},
        {"native header length", true, with_word(native_payload(native, 5, data), 4, 2084 + 12 + 64 - 11)},
        {"native short", true, drop_tail(native_payload(native, 5, data), 4)},
        {"native 257 bones", true, with_word(native_payload(native, 5, data), 16, 257)},
        {"standard short", false, drop_tail(good_standard, 1)},
        {"standard bone count", false, with_word(good_standard, 0, 3)},
        {"standard weighted bone beyond", false, indices_beyond},
        {"standard 257 bones", false, with_word(Bytes(4 + 40 + 68 * 257, 0), 0, 257)},
    };
    for (const auto& c : cases) {
        make_geometry(kOtherGeometry + 0x100, 2, c.native_geometry ? kGeomFlagNative : 0);
        // A marker that is no skin address: a failed read that cleared or replaced the geometry's
        // skin word would lose it.
        store32(kOtherGeometry + 0x100 + kGeometryWordAt, 0x5151);
        // The counts are compared as differences, since the skins built above already hold blocks.
        // However far a read got, what it took must be given back and a vertex buffer it created
        // must be released.
        const uint32_t blocks = live_blocks(), took = taken, gave = given;
        const size_t buffers = created.size(), releases = released.size();
        EXPECT_EQ(read(gva::EngSkinGeometryStreamRead, c.bytes, kOtherGeometry + 0x100).first, 0u) << c.what;
        EXPECT_EQ(skin_of(kOtherGeometry + 0x100), 0x5151u) << c.what;
        EXPECT_EQ(live_blocks(), blocks) << c.what;
        EXPECT_EQ(taken - took, given - gave) << c.what;
        EXPECT_EQ(created.size() - buffers, released.size() - releases) << c.what;
    }
    EXPECT_NE(standard, 0u);
}

TEST_F(SkinChunkTest, LegacyModelFormMovesOntoTheGeometry) {
    const Bytes indices = cat({words({0x0100, 0x01})});
    const Bytes weights = cat({words({0x3F000000, 0x3F000000, 0, 0, 0x3F800000, 0, 0, 0})});
    // Two leading words, of which the second is accepted as 0xAAAA, then indices and weights as in
    // the standard form. Each matrix has 12 bytes in front instead of a 4-byte marker, so the
    // chunk is 8 + 40 + 2 * 76 = 200 bytes.
    const Bytes chunk = cat({words({2, 0xAAAA}), indices, weights, Bytes(12, 0xCC), pattern(16, 0x42000000),
                             Bytes(12, 0xCC), pattern(16, 0x43000000)});
    ASSERT_EQ(chunk.size(), 8u + 40 + 76 * 2);
    make_geometry(kGeometry, 2);
    // The chunk is read for a model, but the skin ends up on the geometry the model points to.
    store32(kModel + kModelGeometry, kGeometry);
    const auto [result, left] = read(gva::EngSkinModelStreamRead, chunk, kModel, 8);
    EXPECT_NE(result, 0u);
    EXPECT_EQ(left, 8u);
    const GuestVa skin = skin_of(kGeometry);
    ASSERT_NE(skin, 0u);
    EXPECT_EQ(guest(load32(skin + kBoneIndices), 8), indices);
    EXPECT_EQ(guest(load32(skin + kWeights), 32), weights);
    EXPECT_EQ(guest(load32(skin + kInverseBind), 128), cat({pattern(16, 0x42000000), pattern(16, 0x43000000)}));
    EXPECT_EQ(field(skin, kPaletteCount), 2);

    // A geometry with a skin, or no geometry at all: the chunk is consumed and nothing changes.
    for (GuestVa geometry : {kGeometry, GuestVa{0}}) {
        store32(kModel + kModelGeometry, geometry);
        const uint32_t took = taken;
        const auto [again, rest] = read(gva::EngSkinModelStreamRead, chunk, kModel, 8);
        EXPECT_NE(again, 0u);
        // The 8 tail bytes are still there, so an unused chunk is skipped by exactly its size and
        // whatever follows it can be read.
        EXPECT_EQ(rest, 8u);
        EXPECT_EQ(taken, took);
    }
    EXPECT_EQ(skin_of(kGeometry), skin);

    // A legacy chunk whose size does not match its counts fails, keeping nothing.
    make_geometry(kOtherGeometry, 2);
    store32(kModel + kModelGeometry, kOtherGeometry);
    const uint32_t blocks = live_blocks();
    // The chunk has 196 bytes where its counts ask for 200.
    EXPECT_EQ(read(gva::EngSkinModelStreamRead, drop_tail(chunk, 4), kModel).first, 0u);
    EXPECT_EQ(skin_of(kOtherGeometry), 0u);
    EXPECT_EQ(live_blocks(), blocks);
}
