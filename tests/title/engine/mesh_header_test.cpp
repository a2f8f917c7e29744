/*
 * Calls the guest's mesh-building routines and checks their results in guest memory, the count of
 * live blocks and the logged error reports. A test fills a triangle list, passes it to the build
 * call, which hands it to a builder, and then checks the returned header and whether the list was
 * consumed. RecordingBuilder stands in for builders where only the dispatch matters. The installed
 * builder, the next serial and the list pool are guest state shared between calls, so the order of
 * calls within a test matters.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/mesh_fixture.h"

GUEST_EXTERN(StripMeshBuilder, 0x162AC0)

using namespace eng_mesh;
using mesh_test::Tri;
using world_test::Report;

namespace {
// The last field is the size of the refused request, so a test can tell which allocation failed:
// 60 is five 12-byte triangles.
constexpr Report kOutOfMemory(uint32_t bytes) { return {2, 0x80000013, bytes}; }

// A builder fake that records its arguments and answers `answer`.
struct RecordingBuilder {
    uint32_t answer = 0;
    std::vector<std::pair<GuestVa, uint32_t>> seen;
    ScopedFake fake;
    // The lambda captures this, so the object must stay where it was built. The fake is declared
    // last, so it is constructed after the answer and the log it uses, and destroyed before them.
    RecordingBuilder(GuestVa va, uint32_t a)
        : answer(a), fake(va, [this] {
              seen.emplace_back(stack_arg32(0), stack_arg32(1));
              answer_eax(answer);
              ret();
          }) {}
};
}  // namespace

TEST_F(MeshTest, BuildMeshesPicksTheBuilderByBitZeroOfTheStripFlag) {
    constexpr GuestVa kInstalled = stream_test::kTestRoutines + 0x400, kHeader = engine_test::kScratch + 0xB000;
    struct Case {
        uint32_t flag;
        bool installed;
    };
    // Flags 2 and 3 show that the other bits are ignored: 2 has bit 0 clear and goes to the
    // triangle lists, 3 has it set and goes to the installed builder.
    for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.flag);
        RecordingBuilder installed(kInstalled, kHeader), lists(gva::EngMeshBuildTriangleLists, kHeader);
        call_guest(gva::EngMeshBuilderSet, {kInstalled, 0x1234});
        const GuestVa list = build_list({{0, 1, 2}}, {0});
        // Despite its name this is the number of live blocks before the call, the baseline for the
        // check at the end of the loop.
        const uint32_t frees = live_blocks();
        // A nonzero answer from the builder counts as success, and the call then destroys the list
        // itself. The test must not destroy it again.
        EXPECT_EQ(call_guest(gva::EngGeometryBuildMeshes, {list, c.flag}), kHeader);
        // The installed builder gets the data word it was set with, while the triangle-list
        // builder gets 0 even though 0x1234 is installed.
        const std::vector<std::pair<GuestVa, uint32_t>> want{{list, c.installed ? 0x1234u : 0u}};
        EXPECT_EQ(c.installed ? installed.seen : lists.seen, want);
        EXPECT_TRUE((c.installed ? lists.seen : installed.seen).empty());
        EXPECT_EQ(live_blocks(), frees - 1);  // the list's array freed with the list
    }
}

TEST_F(MeshTest, BuildMeshesWithoutListOrWithAFailedBuilderLeavesTheList) {
    // An answer of 0 plays a builder that failed, in which case the list stays with the caller.
    RecordingBuilder lists(gva::EngMeshBuildTriangleLists, 0);
    EXPECT_EQ(call_guest(gva::EngGeometryBuildMeshes, {0, 0}), 0u);
    EXPECT_TRUE(lists.seen.empty());
    const GuestVa list = build_list({{0, 1, 2}, {2, 1, 3}}, {0});
    EXPECT_EQ(call_guest(gva::EngGeometryBuildMeshes, {list, 0}), 0u);
    EXPECT_EQ(load32(list + kListCount), 2u);
    // Skipping one entry and one 16-bit index reaches the middle index of {2, 1, 3}, which is 1.
    EXPECT_EQ(load16(load32(list + kListArray) + kTriSize + 2), 1);  // still readable
    EXPECT_EQ(call_guest(gva::EngMeshBuildListDestroy, {list}), 1u);
}

TEST_F(MeshTest, AnEmptyListIsDestroyedForTheSharedEmptyHeader) {
    RecordingBuilder lists(gva::EngMeshBuildTriangleLists, 0);
    const GuestVa list = call_guest(gva::EngMeshBuildListCreate, {4});
    // The list has room for four triangles but holds none, so there is an array to free although
    // nothing is to be built. The expected count is taken ahead of the call, with that array
    // already subtracted.
    const uint32_t before = live_blocks() - 1;  // the list's array
    EXPECT_EQ(call_guest(gva::EngGeometryBuildMeshes, {list, 1}), kHeaderEmpty);
    EXPECT_EQ(live_blocks(), before);
    EXPECT_TRUE(lists.seen.empty());
    // Destroying it frees nothing; walking it calls nothing.
    EXPECT_EQ(call_guest(gva::EngMeshHeaderDestroy, {kHeaderEmpty}), 1u);
    EXPECT_EQ(live_blocks(), before);
    // The callback answers 1, which would let a walk go on, so a count of zero calls means that
    // the header has no meshes to visit.
    ScopedFake callback(stream_test::kTestRoutines + 0x410, [] { answer_eax(1); ret(); });
    EXPECT_EQ(call_guest(gva::EngMeshHeaderForAllMeshes, {kHeaderEmpty, stream_test::kTestRoutines + 0x410, 0}),
              kHeaderEmpty);
    EXPECT_EQ(callback.calls(), 0u);
}

TEST_F(MeshTest, TheTitlesStripBuilderIsCalledWithTheListAndItsData) {
    RecordingBuilder strips(gva::StripMeshBuilder, 0);
    call_guest(gva::EngMeshBuilderSet, {gva::StripMeshBuilder, 0});
    const GuestVa list = build_list({{0, 1, 2}}, {0});
    EXPECT_EQ(call_guest(gva::EngGeometryBuildMeshes, {list, 1}), 0u);
    EXPECT_EQ(strips.seen, (std::vector<std::pair<GuestVa, uint32_t>>{{list, 0}}));
    // The fake answered 0, so the list was not consumed and has to be destroyed here.
    call_guest(gva::EngMeshBuildListDestroy, {list});
}

TEST_F(MeshTest, BuilderSetAndGet) {
    const GuestVa out = engine_test::kScratch + 0xB100;
    // A null builder selects the strip builder, and the data passed with it is dropped: 77 goes
    // in, 0 is stored.
    call_guest(gva::EngMeshBuilderSet, {0, 77});
    EXPECT_EQ(load32(kBuilder), gva::EngMeshBuildStrips);
    EXPECT_EQ(load32(kBuilderData), 0u);
    EXPECT_EQ(call_guest(gva::EngMeshBuilderSet, {gva::EngMeshBuildTrialStrips, 5}), 1u);
    // The two markers show which output is written. A null output pointer is skipped, so the first
    // word must keep 0xAAAA while the second becomes 5.
    store32(out, 0xAAAA);
    store32(out + 4, 0xBBBB);
    EXPECT_EQ(call_guest(gva::EngMeshBuilderGet, {0, out + 4}), 1u);
    EXPECT_EQ(load32(out), 0xAAAAu);
    EXPECT_EQ(load32(out + 4), 5u);
    call_guest(gva::EngMeshBuilderGet, {out, 0});
    EXPECT_EQ(load32(out), gva::EngMeshBuildTrialStrips);
}

TEST_F(MeshTest, AppendsGrowTheArrayOneEntryAtATime) {
    const GuestVa m = material(0);
    const GuestVa list = call_guest(gva::EngMeshBuildListCreate, {0});
    EXPECT_EQ(load32(list + kListArray), 0u);
    const size_t allocs = allocations().size();
    for (uint32_t i = 0; i < 3; ++i) {
        // Read before the append, the capacity equals the number of triangles so far, so each
        // append has to grow the array by one entry.
        EXPECT_EQ(load32(list + kListCapacity), i);
        EXPECT_EQ(call_guest(gva::EngMeshBuildListAddTriangle, {list, m, 0x10000 + i, i + 1, i + 2}), list);
    }
    EXPECT_EQ(load32(list + kListCapacity), 3u);
    EXPECT_EQ(load32(list + kListCount), 3u);
    // The first append finds no array and allocates 12 bytes. The next two go through
    // reallocation, to 24 and 36 bytes, and so add nothing to the allocation log.
    EXPECT_EQ(allocations().size(), allocs + 1);
    EXPECT_EQ(allocations().back(), 12u);
    EXPECT_EQ(reallocs, (std::vector<uint32_t>{24, 36}));
    const GuestVa last = load32(list + kListArray) + 2 * kTriSize;
    EXPECT_EQ(load16(last), 2);  // low 16 bits of 0x10002
    EXPECT_EQ(load16(last + 2), 3);
    EXPECT_EQ(load16(last + 4), 4);
    EXPECT_EQ(load32(last + kTriMaterial), m);
    call_guest(gva::EngMeshBuildListDestroy, {list});
}

TEST_F(MeshTest, FailedListAllocationsReportTheBytesAndChangeNothing) {
    // Creating and destroying a list first makes the pool take its block now. Otherwise the
    // failure armed next would hit that block and not the array.
    call_guest(gva::EngMeshBuildListDestroy, {call_guest(gva::EngMeshBuildListCreate, {0})});  // the pool's block
    fail_allocation(1);  // the array of a list of 5
    EXPECT_EQ(call_guest(gva::EngMeshBuildListCreate, {5}), 0u);
    EXPECT_EQ(reports, (std::vector<Report>{kOutOfMemory(60)}));

    const GuestVa list = build_list({{0, 1, 2}}, {0});
    const GuestVa array = load32(list + kListArray);
    // The list is full with one triangle, so the append must ask for two entries, 24 bytes. When
    // that is refused, count, capacity and array pointer keep their values and the old triangle
    // remains usable.
    fail_next_realloc = true;
    EXPECT_EQ(call_guest(gva::EngMeshBuildListAddTriangle, {list, 0, 3, 4, 5}), 0u);
    EXPECT_EQ(reports.back(), kOutOfMemory(24));
    EXPECT_EQ(load32(list + kListCount), 1u);
    EXPECT_EQ(load32(list + kListCapacity), 1u);
    EXPECT_EQ(load32(list + kListArray), array);
    call_guest(gva::EngMeshBuildListDestroy, {list});

    // An empty list's first append allocates, and a refusal leaves it empty.
    const GuestVa empty = call_guest(gva::EngMeshBuildListCreate, {0});
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngMeshBuildListAddTriangle, {empty, 0, 3, 4, 5}), 0u);
    EXPECT_EQ(reports.back(), kOutOfMemory(12));
    EXPECT_EQ(load32(empty + kListCapacity), 0u);
    EXPECT_EQ(load32(empty + kListArray), 0u);
    call_guest(gva::EngMeshBuildListDestroy, {empty});
}

TEST_F(MeshTest, OnlyAHeadOfZerosIsNeverFreed) {
    // A header whose serial wrapped to 0 still has meshes.
    const GuestVa h = call_guest(gva::EngMeshHeaderAlloc, {28});
    test_guest_clear(h, 28);
    // The block is a 16-byte head plus one 12-byte mesh record. With everything else zero, the
    // mesh count alone distinguishes it from the shared empty header, so a serial of 0 must not be
    // enough to skip the free.
    store16(h + kHeadMeshCount, 1);
    const uint32_t before = live_blocks();
    EXPECT_EQ(call_guest(gva::EngMeshHeaderDestroy, {h}), 1u);
    EXPECT_EQ(live_blocks(), before - 1);
}

TEST_F(MeshTest, ForAllMeshesStopsAtTheFirstZero) {
    const GuestVa h = engine_test::kScratch + 0xB200;
    test_guest_clear(h, 64);
    store16(h + kHeadMeshCount, 3);
    std::vector<GuestVa> seen;
    ScopedFake callback(stream_test::kTestRoutines + 0x410, [&] {
        seen.push_back(stack_arg32(0));
        EXPECT_EQ(stack_arg32(1), h);
        EXPECT_EQ(stack_arg32(2), 9u);
        // The mesh is logged before the answer is chosen, so the first call sees size 1 and
        // answers 1, and the second sees size 2 and answers 0. The third record, at h + 40, is not
        // reached.
        answer_eax(seen.size() < 2 ? 1 : 0);
        ret();
    });
    // The walk returns the header even when the callback ends it early.
    EXPECT_EQ(call_guest(gva::EngMeshHeaderForAllMeshes, {h, stream_test::kTestRoutines + 0x410, 9}), h);
    EXPECT_EQ(seen, (std::vector<GuestVa>{h + 16, h + 28}));
}

TEST_F(MeshTest, EveryOpenRestartsThePartAndTheFreelistFollowsTheCount) {
    const std::vector<uint8_t> types{3, 4, 5, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                     6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> flags{4, 8, 0, 1, 2, 16};
    EXPECT_EQ(guest_bytes(part() + kPartPrimTypes, 32), types);
    // Two serials are drawn so that the reopening below has a changed value to restart.
    EXPECT_EQ(call_guest(gva::EngMeshHeaderNextSerial, {}), 1u);
    EXPECT_EQ(call_guest(gva::EngMeshHeaderNextSerial, {}), 2u);
    const GuestVa pool = load32(kListPool);
    ASSERT_NE(pool, 0u);
    const uint32_t blocks = live_blocks();
    // The module is already open here, so this raises the open count to two. The part is
    // initialised again, with the next serial back at 1, but the pool is kept and no block is
    // added.
    EXPECT_EQ(call_guest(gva::EngMeshHeaderModuleOpen, {engine_test::kGlobals, mesh_test::kMeshPart, 48}),
              engine_test::kGlobals);
    EXPECT_EQ(load32(kListPool), pool);
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(load16(part() + kPartSerial), 1);
    EXPECT_EQ(guest_bytes(part() + kPartPrimTypes, 32), types);
    EXPECT_EQ(guest_bytes(part() + kPartPrimFlags, 6), flags);
    // This close takes the count from two to one and leaves the pool alone; the next one reaches
    // zero and frees it.
    call_guest(gva::EngMeshHeaderModuleClose, {engine_test::kGlobals, mesh_test::kMeshPart, 48});
    EXPECT_EQ(load32(kListPool), pool);
    call_guest(gva::EngMeshHeaderModuleClose, {engine_test::kGlobals, mesh_test::kMeshPart, 48});
    EXPECT_EQ(load32(kListPool), 0u);
    EXPECT_LT(live_blocks(), blocks);
}

TEST_F(MeshTest, SerialsWrapAtSixteenBits) {
    // The call returns the stored serial and then advances it, so 0xFFFF is still handed out and
    // the call after it gets 0.
    store16(part() + kPartSerial, 0xFFFF);
    EXPECT_EQ(call_guest(gva::EngMeshHeaderNextSerial, {}), 0xFFFFu);
    EXPECT_EQ(call_guest(gva::EngMeshHeaderNextSerial, {}), 0u);
}

TEST_F(MeshTest, AFailedFreelistFailsTheFirstOpen) {
    // This undoes the open that was in force when the test began, so that the next open is a first
    // one and has to allocate the pool.
    call_guest(gva::EngMeshHeaderModuleClose, {engine_test::kGlobals, mesh_test::kMeshPart, 48});
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngMeshHeaderModuleOpen, {engine_test::kGlobals, mesh_test::kMeshPart, 48}), 0u);
    // The failed open is not counted, so a later attempt would again start from zero.
    EXPECT_EQ(load32(eng_mesh::kOpenCount), 0u);
    EXPECT_EQ(load32(kListPool), 0u);
}

TEST_F(MeshTest, CompareMaterialsOrdersOpaqueBeforeTranslucentThenByAddresses) {
    const GuestVa a = engine_test::kScratch + 0xB300, b = a + 16;
    // The comparator takes pointers to triangle pointers, as when sorting a pointer array. The
    // word 12 bytes into each 16-byte slot, just behind the triangle, holds that pointer.
    auto order = [&](GuestVa ma, GuestVa mb) {
        store32(a + kTriMaterial, ma);
        store32(b + kTriMaterial, mb);
        store32(a + 12, a);
        store32(b + 12, b);
        return static_cast<int32_t>(call_guest(gva::EngMeshCompareMaterials, {a + 12, b + 12}));
    };
    // The opaque material with reserved word 1 would sort late among opaque ones. That translucent
    // materials still come after it shows translucency is compared first.
    const GuestVa plain = material(1), plain2 = material(2), alpha = material(3, 254), reserved = material(4, 255, 0, 1);
    struct Case {
        const char* what;
        GuestVa ma, mb;
        int sign;
    };
    const Case cases[] = {
        {"same material", plain, plain, 0},
        {"material 0 first", 0, plain, -1},
        {"alpha 254 after opaque", alpha, reserved, 1},
        {"alpha 254 after material 0", 0, alpha, -1},
        {"format 0x100 translucent", material(5, 255, 0x100), reserved, 1},
        {"format 0x300 translucent", material(6, 255, 0x300), reserved, 1},
        {"format 0x500 translucent", material(7, 255, 0x500), reserved, 1},
        {"format 0x200 opaque, surface decides", material(8, 255, 0x200), plain, 1},
        {"reserved word before material address", material(12, 255, 0, 1), material(13), 1},
        {"material address last", plain2, plain, 1},
        {"material address last, reversed", plain, plain2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t r = order(c.ma, c.mb);
        // The size of the result is not part of the contract, so it is reduced to its sign: -24
        // becomes 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
    // Surface before reserved word: a textured opaque material with a low reserved word sorts
    // after an untextured one with a higher word.
    EXPECT_GT(order(material(9, 255, 0x200, 0), material(10, 255, 0, 7)), 0);
    // Addresses compare unsigned.
    const GuestVa high = 0x80001000;
    test_guest_clear(high, 16);
    // An alpha of 255 keeps the cleared material opaque, so the comparison gets as far as the
    // addresses. Compared as signed, 0x80001000 would be negative and sort first.
    store8(high + 7, 255);
    EXPECT_GT(order(high, plain), 0);
}
