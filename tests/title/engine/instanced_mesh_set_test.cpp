/*
 * Exercises the life of an instanced mesh set: building it from a header, filling its vertex
 * buffer, releasing it, and the cache of vertex shaders the fill draws on. Build tests go through
 * the resource cache fake and examine the entry it handed out. Fill tests skip that step and use a
 * bare set record in scratch memory, then read the interleaved vertices back from the fake buffer.
 * The call log shows the order of library calls and that failed or repeated work makes no extra
 * ones.
 */
#include <cstring>

#include "tests/title/engine/instanced_fixture.h"

using namespace inst_test;
using namespace eng_inst;

namespace {
constexpr GuestVa kHeader = kScratch, kCallbacks = kScratch + 0x800, kSlot = kScratch + 0x900;
constexpr GuestVa kSet = kScratch + 0x1000;  // a bare set record for fill tests
constexpr GuestVa kPositions = kScratch + 0x2000, kNormals = kScratch + 0x3000, kColours = kScratch + 0x4000;
constexpr GuestVa kTexArray = kScratch + 0x5000, kUv = kScratch + 0x6000, kByteNormals = kScratch + 0x8000;

// Copies the bits so that floats can be compared exactly and kept in word vectors.
uint32_t f32bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class InstancedSetTest : public InstancedTest {
protected:
    // Builds from kHeader into kSlot with the callbacks record's fill word.
    GuestVa build(uint32_t vertices, GuestVa fill = 0) {
        store32(kCallbacks + kCbFill, fill);
        // 0xC11E is a marker the build hands on to the fill callback as its first argument.
        return call_guest(gva::EngInstancedMeshSetBuild, {0xC11E, 0x0B7E, kSlot, kHeader, vertices, kCallbacks});
    }
    // A bare set of `vertices` vertices with `meshes` mesh records.
    static void bare_set(uint32_t vertices, uint32_t meshes = 1) {
        // Clearing the head and the mesh records also drops the buffer, format, translucent and
        // shader words of an earlier fill.
        test_guest_clear(kSet, kSetHead + kMeshSize * meshes);
        store32(kSet + kSetVertices, vertices);
        store32(kSet + kSetFirst, kSet + kSetHead);
        store32(kSet + kSetEnd, kSet + kSetHead + kMeshSize * meshes);
    }
    // Absent arrays are passed as 0, and the format follows from which ones are given. A reuse of
    // 1 rewrites the buffer the set already has, so it needs an earlier successful fill.
    uint32_t fill(GuestVa pos, GuestVa normals, GuestVa bytes, GuestVa colours, int32_t tex, uint32_t reuse = 0) {
        return call_guest(gva::EngInstancedMeshSetFill,
                          {kSet, pos, normals, bytes, colours, static_cast<uint32_t>(tex), kTexArray, reuse});
    }
};

TEST_F(InstancedSetTest, OneMeshOfThreeIndicesIsPaddedTo96) {
    write_header(kHeader, {{5, 2, 9}}, 0x1234, 1);
    const GuestVa entry = build(10);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(load32(kSlot), entry);
    EXPECT_EQ(load32(entry + 8), 88u);  // cache asked for the data size
    EXPECT_EQ(load32(entry + 20), gva::EngInstancedMeshSetRelease);
    const GuestVa set = entry + kEntryData, r = set + kSetHead;
    // The entry head (24) and the set with one record (40 + 28) end at 92, so 4 bytes of padding
    // bring the list to entry + 96. Its 6 bytes round up to 16, which gives 68 + 4 + 16 = 88.
    EXPECT_EQ(load32(set + kSetSize), 88u);
    EXPECT_EQ(load16(set + kSetSerial), 0x1234u);
    EXPECT_EQ(load16(set + kSetMeshCount), 1u);
    EXPECT_EQ(load32(set + kSetPrimType), kPrimStrip);
    EXPECT_EQ(load32(set + kSetVertices), 10u);
    for (uint32_t w : {kSetStride, kSetFormat, kSetBuffer, kSetTranslucent}) EXPECT_EQ(load32(set + w), 0u) << w;
    EXPECT_EQ(load32(set + kSetFirst), set + 40);
    EXPECT_EQ(load32(set + kSetEnd), set + 68);
    EXPECT_EQ(load32(r + kMeshMin), 2u);
    // The range counts both ends: indices 2 to 9 give 9 - 2 + 1 = 8.
    EXPECT_EQ(load32(r + kMeshRange), 8u);
    EXPECT_EQ(load32(r + kMeshCount), 3u);
    EXPECT_EQ(load32(r + kMeshIndices), entry + 96);
    EXPECT_EQ(load32(r + kMeshMaterial), 0x7000u);
    EXPECT_EQ(load16(entry + 96), 5u);
    EXPECT_EQ(load16(entry + 100), 9u);
}

TEST_F(InstancedSetTest, ListsAreAlignedAndEmptyListsTakeNoBytes) {
    write_header(kHeader, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {0xFFFF, 0x8000}, {4}});
    const GuestVa entry = build(3);
    const GuestVa set = entry + kEntryData, r = set + kSetHead;
    // 40 + 4 x 28 = 152; 24 + 152 = 176 is aligned, so p = 0; lists take 32 + 0 + 16 + 16.
    EXPECT_EQ(load32(set + kSetSize), 152u + 64u);
    const GuestVa first = entry + 176;
    EXPECT_EQ(load32(r + kMeshIndices), first);
    EXPECT_EQ(load32(r + kMeshSize + kMeshIndices), first + 32);  // the empty list sits at the cursor
    EXPECT_EQ(load32(r + kMeshSize + kMeshMin), 0u);
    EXPECT_EQ(load32(r + kMeshSize + kMeshRange), 0u);
    EXPECT_EQ(load32(r + 2 * kMeshSize + kMeshIndices), first + 32);
    EXPECT_EQ(load32(r + 2 * kMeshSize + kMeshMin), 0x8000u);  // unsigned compares
    // 0xFFFF - 0x8000 + 1 = 0x8000; signed halfwords would have made 0x8000 the smallest for the
    // wrong reason and spoiled both words.
    EXPECT_EQ(load32(r + 2 * kMeshSize + kMeshRange), 0x8000u);
    EXPECT_EQ(load32(r + 3 * kMeshSize + kMeshIndices), first + 48);
    // The last list takes one 16-byte unit and ends exactly where the data does, so the size has
    // no slack.
    EXPECT_EQ(load32(r + 3 * kMeshSize + kMeshIndices) + 16 - set, load32(set + kSetSize));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(load32(r + i * kMeshSize + kMeshIndices) % 16, 0u);
    EXPECT_EQ(load32(set + kSetPrimType), kPrimList);
}

TEST_F(InstancedSetTest, FillCallbackGetsTheSetAndARefusalFreesTheEntry) {
    write_header(kHeader, {{0, 1, 2}});
    uint32_t answer = 0;
    std::vector<uint32_t> args;
    // Captures by reference, so changing answer below alters what the second build is told.
    ScopedFake fill_cb(kFillCallback, [&] {
        args = {stack_arg32(0), stack_arg32(1), stack_arg32(2)};
        answer_eax(answer);
        ret();
    });
    EXPECT_EQ(build(3, kFillCallback), 0u);
    EXPECT_EQ(load32(kSlot), 0u);
    // Freeing the entry runs the set's release callback, yet no "release" is logged, because the
    // set has no buffer at this point.
    EXPECT_EQ(log, (std::vector<std::string>{"alloc", "free"}));
    EXPECT_EQ(args, (std::vector<uint32_t>{0xC11E, kEntries + kEntryData, 0}));
    answer = 1;
    EXPECT_NE(build(3, kFillCallback), 0u);
    EXPECT_NE(load32(kSlot), 0u);
}

TEST_F(InstancedSetTest, CacheWithoutRoomGivesZero) {
    write_header(kHeader, {{0, 1, 2}});
    cache_full = true;
    // Starts non-zero so that the 0 below shows the slot was cleared and not merely left alone.
    store32(kSlot, 0x1234);
    EXPECT_EQ(build(3), 0u);
    EXPECT_EQ(load32(kSlot), 0u);
}

TEST_F(InstancedSetTest, FullLayoutInterleavesEveryAttribute) {
    // Two mesh records with a single format: both must receive the same shader handle from one
    // creation.
    bare_set(2, 2);
    for (uint32_t i = 0; i < 6; ++i) storef32(kPositions + 4 * i, 1.5f + i);
    for (uint32_t i = 0; i < 6; ++i) storef32(kNormals + 4 * i, static_cast<float>(i));
    const uint8_t colours[8] = {10, 20, 30, 255, 1, 2, 3, 255};
    for (uint32_t i = 0; i < 8; ++i) store8(kColours + i, colours[i]);
    store32(kTexArray, kUv);
    store32(kTexArray + 4, kUv + 0x100);
    for (uint32_t i = 0; i < 4; ++i) storef32(kUv + 4 * i, 0.25f * i), storef32(kUv + 0x100 + 4 * i, 2.0f + i);
    EXPECT_EQ(fill(kPositions, kNormals, 0, kColours, 2), 1u);
    // The low three bits mark positions, normals and colours and the texture set count starts at
    // bit 3: 7 + 16 = 23.
    EXPECT_EQ(load32(kSet + kSetFormat), 1u | 2 | 4 | (2 << 3));
    EXPECT_EQ(load32(kSet + kSetStride), 12u + 4 + 4 + 16);
    EXPECT_EQ(load32(kSet + kSetBuffer), 0x100u);
    EXPECT_EQ(load32(kSet + kSetTranslucent), 0u);
    EXPECT_EQ(load32(kSet + kSetHead + kMeshVertexShader), 0x200u);
    EXPECT_EQ(load32(kSet + kSetHead + kMeshSize + kMeshVertexShader), 0x200u);
    ASSERT_EQ(declarations.size(), 1u);
    EXPECT_EQ(declarations[0], (std::vector<uint32_t>{0x20000000, 0x40320000, 0x40160002, 0x40400003, 0x40220000 | 9,
                                                      0x40220000 | 10, 0xFFFFFFFF}));
    // Vertex 1 starts one stride of 36 bytes in: position at 0, packed normal at 12, colour at 16,
    // then 8 bytes per texture set at 20 and 28. Its first position float is element 3 of the
    // source, 1.5 + 3 = 4.5.
    const GuestVa v1 = buffer_memory(0x100) + 36;
    EXPECT_EQ(loadf32(v1 + 0), 4.5f);
    EXPECT_EQ(load32(v1 + 12), 3u + 40 + 500);  // packed (3, 4, 5)
    // The source bytes 1, 2, 3, 255 are r, g, b, a; the buffer word has alpha on top.
    EXPECT_EQ(load32(v1 + 16), 0xFF010203u);
    EXPECT_EQ(loadf32(v1 + 20), 0.5f);
    EXPECT_EQ(loadf32(v1 + 28), 4.0f);
    // The shader comes first, so a buffer that cannot be created still leaves a shader behind in
    // the cache.
    EXPECT_EQ(log, (std::vector<std::string>{"create_vs", "create_vb", "lock", "unlock"}));
}

TEST_F(InstancedSetTest, FormatAndStrideFollowTheArraysGiven) {
    struct Case {
        bool pos, colours;
        int32_t tex;
        uint32_t format, stride;
    } cases[] = {
        {true, false, 0, 1, 12},
        {false, true, 1, 4 | (1 << 3), 12},  // no positions: no bit 0, no 12 bytes
        {true, false, 6, 1 | (4 << 3), 44},  // six texture sets count as four
    };
    for (const Case& c : cases) {
        bare_set(0);
        // Old bits must be overwritten, not added to. With no vertices the source arrays need no
        // contents, yet format and stride are still worked out.
        store32(kSet + kSetFormat, 0xFFFF);
        EXPECT_EQ(fill(c.pos ? kPositions : 0, 0, 0, c.colours ? kColours : 0, c.tex), 1u);
        EXPECT_EQ(load32(kSet + kSetFormat), c.format) << c.tex;
        EXPECT_EQ(load32(kSet + kSetStride), c.stride) << c.tex;
    }
}

// The second vertex has alpha 254, which is enough for the whole set. The refill is all opaque but
// keeps the flag, so a set turned translucent stays so until its record is cleared.
TEST_F(InstancedSetTest, TranslucentFlagIsSetByOneAlphaAndNeverCleared) {
    bare_set(2);
    const uint8_t colours[8] = {0, 0, 0, 255, 0, 0, 0, 254};
    for (uint32_t i = 0; i < 8; ++i) store8(kColours + i, colours[i]);
    fill(0, 0, 0, kColours, 0);
    EXPECT_EQ(load32(kSet + kSetTranslucent), 1u);
    store8(kColours + 7, 255);
    log.clear();
    EXPECT_EQ(fill(0, 0, 0, kColours, 0, 1), 1u);  // refill in place
    EXPECT_EQ(load32(kSet + kSetTranslucent), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"lock", "unlock"}));
    // With colours alone the stride is 4, so this is vertex 1, now holding the new alpha 255.
    EXPECT_EQ(load32(buffer_memory(0x100) + 4), 0xFF000000u);
}

TEST_F(InstancedSetTest, ByteNormalsAreScaledToSingleAndPacked) {
    bare_set(1);
    storef32(kByteNormalScale, 100.0f);
    // Stored little-endian, the bytes are 01, 02, FF, and FF is read as a signed -1.
    store32(kByteNormals, 0x00FF0201);  // (1, 2, -1)
    std::vector<uint32_t> seen;
    // Replaces the fixture's packing fake for this test, to see the scaled floats themselves
    // instead of a packed word.
    ScopedFake pack(gva::EngPackNormal, [&] {
        for (int c = 0; c < 3; ++c) seen.push_back(f32bits(loadf32(stack_arg32(0) + 4 * c)));
        answer_eax(0xABCD);
        ret();
    });
    EXPECT_EQ(fill(0, 0, kByteNormals, 0, 0), 1u);
    EXPECT_EQ(load32(kSet + kSetFormat), 2u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{f32bits(100.0f), f32bits(200.0f), f32bits(-100.0f)}));
    EXPECT_EQ(load32(buffer_memory(0x100)), 0xABCDu);

    storef32(kByteNormalScale, 0.1f);  // the product rounds to single at the store
    seen.clear();
    fill(0, 0, kByteNormals, 0, 0);
    EXPECT_EQ(seen[2], f32bits(static_cast<float>(-1.0 * static_cast<double>(0.1f))));
}

TEST_F(InstancedSetTest, BufferFailureLeavesNoBuffer) {
    bare_set(4);
    buffer_fails = true;
    EXPECT_EQ(fill(kPositions, 0, 0, 0, 0), 0u);
    EXPECT_EQ(load32(kSet + kSetBuffer), 0u);
    // Neither lock nor unlock follows the failed creation, so no vertex is written without a
    // buffer.
    EXPECT_EQ(log, (std::vector<std::string>{"create_vs", "create_vb"}));
}

TEST_F(InstancedSetTest, ReleaseGivesTheBufferBack) {
    write_header(kHeader, {{0, 1, 2}});
    const GuestVa entry = build(3);
    // No fill ran, so the buffer word is 0 and the release must not call the library.
    call_guest_v(gva::EngInstancedMeshSetRelease, {entry});
    EXPECT_TRUE(released_buffers.empty());
    store32(entry + kEntryData + kSetBuffer, 0x104);
    call_guest_v(gva::EngInstancedMeshSetRelease, {entry});
    EXPECT_EQ(released_buffers, std::vector<uint32_t>{0x104});
    // Zeroing the word makes a repeated release behave like the first one above, which gave
    // nothing back.
    EXPECT_EQ(load32(entry + kEntryData + kSetBuffer), 0u);
}

TEST_F(InstancedSetTest, ShaderCacheCreatesOncePerFormatAndReleasesAll) {
    call_guest_v(gva::EngVertexShaderCacheInit, {});
    EXPECT_EQ(load32(kCacheReady), 1u);
    EXPECT_EQ(call_guest(gva::EngVertexShaderGet, {1}), 0x200u);
    EXPECT_EQ(call_guest(gva::EngVertexShaderGet, {1}), 0x200u);
    EXPECT_EQ(call_guest(gva::EngVertexShaderGet, {7 | (4 << 3)}), 0x201u);
    EXPECT_EQ(declarations.size(), 2u);
    // Format 39 has positions, normals, colours and four texture sets: seven elements between the
    // leading word and the end word make 9.
    EXPECT_EQ(declarations[1].size(), 9u);
    shader_fails = true;
    EXPECT_EQ(call_guest(gva::EngVertexShaderGet, {4}), 0u);
    // The cache is indexed by format in 4-byte steps, so format 4 is at + 16. A failed creation
    // leaves its place at 0 and is therefore not counted among the deleted shaders below.
    EXPECT_EQ(load32(kShaderCache + 16), 0u);
    call_guest_v(gva::EngVertexShaderCacheRelease, {});
    EXPECT_EQ(deleted_shaders, (std::vector<uint32_t>{0x200, 0x201}));
    EXPECT_EQ(load32(kShaderCache + 4), 0u);
    EXPECT_EQ(load32(kCacheReady), 0u);
}

TEST_F(InstancedSetTest, AlignUp16) {
    // 0xFFFFFFF0 is the largest input whose rounding does not wrap: adding 15 gives 0xFFFFFFFF.
    for (auto [n, want] : {std::pair{0u, 0u}, {1u, 16u}, {16u, 16u}, {17u, 32u}, {0xFFFFFFF0u, 0xFFFFFFF0u}})
        EXPECT_EQ(call_guest(gva::EngAlignUp16, {n}), want) << n;
}
}  // namespace
