/*
 * Writes mesh headers to a stream and reads them back, checking the bytes, the rebuilt header and
 * the behaviour on failure. The stream holds 32-bit words: flags, mesh count and index total, then
 * for each mesh its index count, its material's place in a list, and its indices unless the owner
 * is native. Materials are matched through that list, so writer and reader must be given the same
 * one. Source headers are laid out by hand in scratch memory, while headers that were read come
 * from the allocator and are released with done.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/refuse_nth_call.h"
#include "tests/title/engine/mesh_fixture.h"
#include "title/engine/core/stream/stream_names.h"

using namespace eng_mesh;
using mesh_test::Mesh;
using stream_test::Bytes;
using stream_test::words;

// Adds two owners, a geometry and a native one, and a list of three materials in which mats_[i]
// has index i.
class MeshStreamTest : public MeshTest {
protected:
    static constexpr GuestVa kGeometry = engine_test::kScratch + 0xC000, kNative = kGeometry + 0x100,
                             kHeader = engine_test::kScratch + 0xD000;

    // The base set-up comes first because the material calls below need its modules open; the
    // tear-down runs in the opposite order.
    void SetUp() override {
        MeshTest::SetUp();
        test_guest_clear(kGeometry, 0x200);
        store8(kGeometry, 8);
        store8(kNative, 7);
        store32(kNative + kOwnerFlags, kOwnerNative | 0x10);
        list_ = list_at(0);
        call_guest(gva::EngMaterialListInit, {list_});
        for (unsigned i = 0; i < 3; ++i) {
            mats_[i] = call_guest(gva::EngMaterialCreate, {});
            call_guest(gva::EngMaterialListAppend, {list_, mats_[i]});
        }
    }
    void TearDown() override {
        call_guest(gva::EngMaterialListDeinit, {list_});
        for (GuestVa m : mats_) call_guest(gva::EngMaterialDestroy, {m});
        MeshTest::TearDown();
    }

    // A header at kHeader holding the meshes, flags 1.
    static GuestVa header(const std::vector<Mesh>& ms) {
        uint32_t total = 0;
        for (const Mesh& m : ms) total += static_cast<uint32_t>(m.indices.size());
        store32(kHeader + kHeadFlags, 1);
        store16(kHeader + kHeadMeshCount, static_cast<uint16_t>(ms.size()));
        store16(kHeader + kHeadSerial, 9);
        store32(kHeader + kHeadTotal, total);
        store32(kHeader + kHeadRecordOffset, 0);
        GuestVa out = kHeader + 16 + 12 * static_cast<uint32_t>(ms.size());
        for (size_t i = 0; i < ms.size(); ++i) {
            const GuestVa rec = kHeader + 16 + 12 * static_cast<uint32_t>(i);
            store32(rec + kRecIndices, out);
            store32(rec + kRecCount, static_cast<uint32_t>(ms[i].indices.size()));
            store32(rec + kRecMaterial, ms[i].material);
            for (uint16_t v : ms[i].indices) store16(out, v), out += 2;
        }
        return kHeader;
    }
    // Also checks, on each write, that the size routine predicts exactly the bytes produced.
    Bytes written(GuestVa h, GuestVa owner) {
        const GuestVa s = open_write();
        EXPECT_EQ(call_guest(gva::EngMeshHeaderStreamWrite, {h, owner, s, list_}), s);
        const Bytes b = close_written(s);
        EXPECT_EQ(b.size(), call_guest(gva::EngMeshHeaderStreamGetSize, {h, owner}));
        return b;
    }
    GuestVa read(const Bytes& b, GuestVa owner) {
        return call_guest(gva::EngMeshHeaderStreamRead, {reading(b), owner, list_});
    }

    GuestVa list_ = 0;
    GuestVa mats_[3] = {};
};

TEST_F(MeshStreamTest, RoundTripMapsMaterialsThroughTheirListIndex) {
    const Mesh a{mats_[2], {0, 1, 0xFFFE, 3}}, b{mats_[1], {7, 8, 9}}, none{0, {4, 5, 6}},
        stranger{material(5), {1, 2, 3}};
    const Bytes b1 = written(header({a, b, none, stranger}), kGeometry);
    // The total is 4 + 3 + 3 + 3 = 13. The first mesh follows as count 4, list index 2 and its
    // four indices, each widened to a full word.
    Bytes want = words({1, 4, 13, 4, 2, 0, 1, 0xFFFE, 3, 3, 1, 7, 8, 9, 3, 0, 4, 5, 6, 3, 0, 1, 2, 3});
    EXPECT_EQ(b1, want);
    const GuestVa h = read(b1, kGeometry);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(load32(h + kHeadFlags), 1u);
    EXPECT_EQ(load16(h + kHeadSerial), 1);  // the module's counter, not the stored header's 9
    EXPECT_EQ(load32(h + kHeadTotal), 13u);
    // Material 0 and a material outside the list come back as the list's first: a limit of the
    // format, which stores no "no material".
    EXPECT_EQ(meshes(h), (std::vector<Mesh>{a, b, {mats_[0], none.indices}, {mats_[0], stranger.indices}}));
    // Writing the read header again gives the same bytes, because the two replaced materials also
    // have index 0.
    EXPECT_EQ(written(h, kGeometry), b1);
    done(h);
}

TEST_F(MeshStreamTest, IndicesTravelInPiecesOf256Words) {
    std::vector<uint32_t> sizes;
    ScopedFake* self = nullptr;
    // The spy notes the length and passes the call on. It reaches its own previous routine through
    // self, since the lambda is built before the spy exists.
    ScopedFake spy(gva::EngStreamWriteBytes, [&] {
        sizes.push_back(stack_arg32(2));
        self->previous()();
    });
    self = &spy;
    Mesh big{mats_[0], {}};
    for (uint32_t i = 0; i < 300; ++i) big.indices.push_back(static_cast<uint16_t>(i * 7));
    const Bytes b = written(header({big}), kGeometry);
    // Head 12 bytes, mesh entry 8, then 300 indices as 256 words (1024 bytes) and the remaining 44
    // (176 bytes).
    EXPECT_EQ(sizes, (std::vector<uint32_t>{12, 8, 1024, 176}));
    const GuestVa h = read(b, kGeometry);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(meshes(h), std::vector<Mesh>{big});
    done(h);
}

// Reading gives a block of its own, just the 16-byte head, and not the shared empty header, so it
// can be released like any other.
TEST_F(MeshStreamTest, AHeaderWithoutMeshesIsTwelveBytesAndReadsAsAFreshBlock) {
    const Bytes b = written(header({}), kGeometry);
    EXPECT_EQ(b, words({1, 0, 0}));
    allocations().clear();
    const GuestVa h = read(b, kGeometry);
    ASSERT_NE(h, 0u);
    EXPECT_NE(h, kHeaderEmpty);
    EXPECT_EQ(allocations(), std::vector<uint32_t>{16});
    EXPECT_EQ(load16(h + kHeadMeshCount), 0);
    done(h);
}

TEST_F(MeshStreamTest, ANativeOwnerStoresOnlyTheHeadAndTheEntries) {
    const Bytes b = written(header({{mats_[1], {1, 2, 3}}, {mats_[2], {4, 5, 6, 7}}}), kNative);
    EXPECT_EQ(b, words({1, 2, 7, 3, 1, 4, 2}));
    allocations().clear();
    const GuestVa h = read(b, kNative);
    ASSERT_NE(h, 0u);
    // The head and two records take 40 bytes, and the block is 48, too small for seven indices.
    // Both records point at offset 40, and the counts are kept although no indices are stored.
    EXPECT_EQ(allocations(), std::vector<uint32_t>{48});
    EXPECT_EQ(load32(h + 16 + kRecIndices), h + 40);
    EXPECT_EQ(load32(h + 28 + kRecIndices), h + 40);
    EXPECT_EQ(load32(h + 28 + kRecCount), 4u);
    EXPECT_EQ(load32(h + 28 + kRecMaterial), mats_[2]);
    done(h);
}

// The low 16 bits of each word are kept: 0x00051234 becomes 0x1234 and 0xFFFF0001 becomes 1.
TEST_F(MeshStreamTest, IndicesAreTruncatedWhenRead) {
    const GuestVa h = read(words({0, 1, 3, 3, 1, 0x00051234, 0xFFFF0001, 2}), kGeometry);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(meshes(h), (std::vector<Mesh>{{mats_[1], {0x1234, 1, 2}}}));
    done(h);
}

// Index 0 finds nothing in an emptied list, and the read still succeeds with a null material.
TEST_F(MeshStreamTest, AnEmptyListGivesMaterialZero) {
    call_guest(gva::EngMaterialListDeinit, {list_});
    const GuestVa h = read(words({0, 1, 3, 3, 0, 0, 1, 2}), kGeometry);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(meshes(h), (std::vector<Mesh>{{0, {0, 1, 2}}}));
    done(h);
}

TEST_F(MeshStreamTest, BadHeadsAndShortReadsFailWithoutLeaking) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool allocates;
    };
    // The first three are refused from the head alone, before anything is allocated. In the third,
    // twice 0x7FFFFFFF for the indices plus 12 × 65535 for the records passes 2^32. In the fourth,
    // counts of 3 and 1 exceed the total of 3. The last three fail after the block exists, so it
    // has to be freed again.
    const Case cases[] = {
        {"short head", words({0, 1}), false},
        {"more meshes than 16 bits", words({0, 0x10000, 0}), false},
        {"block beyond 32 bits", words({0, 0xFFFF, 0x7FFFFFFF}), false},
        {"mesh counts beyond the total", words({0, 2, 3, 3, 0, 0, 1, 2, 1, 0, 5}), true},
        {"short entry", words({0, 1, 3, 3}), true},
        {"short indices", words({0, 1, 3, 3, 0, 0, 1}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t blocks = live_blocks();
        allocations().clear();
        EXPECT_EQ(read(c.bytes, kGeometry), 0u);
        EXPECT_EQ(live_blocks(), blocks);
        EXPECT_EQ(allocations().size(), c.allocates ? 1u : 0u);
    }
    // With the allocation itself refused, well-formed bytes also give 0.
    fail_allocation(1);
    EXPECT_EQ(read(words({0, 1, 3, 3, 0, 0, 1, 2}), kGeometry), 0u);
}

// The order of writes is head, then entry and indices for each mesh. A call count equal to the
// refused call proves that nothing more is attempted: refusing the third, the first mesh's
// indices, means that the second mesh's entry is never written.
TEST_F(MeshStreamTest, AFailedWriteStopsAtOnce) {
    const GuestVa h = header({{mats_[0], {1, 2, 3}}, {mats_[1], {4, 5, 6}}});
    for (unsigned refuse = 1; refuse <= 4; ++refuse) {
        SCOPED_TRACE(refuse);
        RefuseNthCall refusing(gva::EngStreamWriteBytes, refuse);
        const GuestVa s = open_write();
        EXPECT_EQ(call_guest(gva::EngMeshHeaderStreamWrite, {h, kGeometry, s, list_}), 0u);
        EXPECT_EQ(refusing.calls(), refuse);
        close_written(s);
    }
}
