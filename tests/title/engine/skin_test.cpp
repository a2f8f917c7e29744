/*
 * Runs the guest's skin routines through call_guest on records laid out by hand in guest memory,
 * then checks the returned word, the memory left behind and the calls seen by fake routines. The
 * fixture supplies the shared bookkeeping: heap requests, live blocks, free-list takes and gives,
 * released stream buffers and deleted shaders. Tests that make a skin call open() first, because a
 * skin record comes from the free list that the open builds. The cases go from registration
 * through open and close, creation and destruction to the bone palette and the choice of a
 * program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/skin_fixture.h"
#include "title/engine/upper/skin/skin_names.h"

GUEST_EXTERN(EngModelRegisterExtension, 0x182876)
GUEST_EXTERN(EngModelRegisterExtStream, 0x1828D4)
GUEST_EXTERN(EngRegistrySetExtCallbackA, 0x1BACCA)
GUEST_EXTERN(EngGeometryRegisterExtension, 0x17F7DF)
GUEST_EXTERN(EngGeometryRegisterExtStream, 0x17F80E)
GUEST_EXTERN(EngPipelineDestroy, 0x1B68AC)

using namespace eng_skin;
using namespace skin_test;

// Every routine that attach calls is replaced by a fake that logs its own address followed by its
// stack arguments, so a single comparison covers order, argument count and values.
TEST_F(SkinTest, AttachRegistersInOrderAndKeepsTheOffsets) {
    std::vector<std::vector<uint32_t>> calls;
    // A deque grows at its end without moving the elements it holds, so fakes that are already
    // installed stay at their addresses.
    std::deque<ScopedFake> fakes;
    const struct {
        GuestVa routine;
        unsigned args;
        uint32_t answer;
    } routines[] = {
        {gva::EngRegisterModule, 4, 0x40},           {gva::EngModelRegisterExtension, 5, 0x74},
        {gva::EngModelRegisterExtStream, 4, 0x74},   {gva::EngRegistrySetExtCallbackA, 3, 0x74},
        {gva::EngRegistrySetExtCallbackB, 3, 0x74},  {gva::EngGeometryRegisterExtension, 5, 0x70},
        {gva::EngGeometryRegisterExtStream, 4, 0x70},
    };
    // The row is captured by value because each fake outlives its loop step, while the log is
    // shared by reference.
    for (const auto& r : routines)
        fakes.emplace_back(r.routine, [&calls, r] {
            std::vector<uint32_t> c{r.routine};
            for (unsigned i = 0; i < r.args; ++i) c.push_back(stack_arg32(i));
            calls.push_back(c);
            answer_eax(r.answer);
            ret();
        });
    // Cleared first, so the values found after the call must have been written by attach.
    store32(kModelOffset, 0);
    store32(kGeometryOffset, 0);
    EXPECT_EQ(call_guest(gva::EngSkinAttach, {}), 1u);
    // Each group answers with a number of its own: 0x40 for the module, 0x74 for the model calls,
    // 0x70 for the geometry calls. Swapped offsets would therefore show in the three loads below.
    const std::vector<std::vector<uint32_t>> expected = {
        {gva::EngRegisterModule, 0, 0x116, gva::EngSkinModuleOpen, gva::EngSkinModuleClose},
        {gva::EngModelRegisterExtension, 4, 0x116, gva::EngSkinModelConstruct, gva::EngSkinModelDestruct,
         gva::EngSkinModelCopy},
        {gva::EngModelRegisterExtStream, 0x116, gva::EngSkinModelStreamRead, gva::EngSkinModelStreamWrite,
         gva::EngSkinModelStreamSize},
        {gva::EngRegistrySetExtCallbackA, kModelRegistry, 0x116, gva::EngSkinModelReadDone},
        {gva::EngRegistrySetExtCallbackB, kModelRegistry, 0x116, gva::EngSkinModelRequest},
        {gva::EngGeometryRegisterExtension, 4, 0x116, gva::EngSkinGeometryConstruct, gva::EngSkinGeometryDestruct,
         gva::EngSkinGeometryCopy},
        {gva::EngGeometryRegisterExtStream, 0x116, gva::EngSkinGeometryStreamRead, gva::EngSkinGeometryStreamWrite,
         gva::EngSkinGeometryStreamSize},
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(load32(kPartOffset), 0x40u);
    EXPECT_EQ(load32(kModelOffset), 0x74u);
    EXPECT_EQ(load32(kGeometryOffset), 0x70u);

    // The model's extension writes nothing and sizes at 0.
    const GuestVa s = open_write();
    EXPECT_EQ(call_guest(gva::EngSkinModelStreamWrite, {s, 0, kModel, 0, 4}), s);
    EXPECT_TRUE(close_written(s).empty());
    EXPECT_EQ(call_guest(gva::EngSkinModelStreamSize, {kModel, 0, 4}), 0u);
}

// Two opens and two closes show the count at work: only the first open sets up and only the second
// close tears down.
TEST_F(SkinTest, FirstOpenBuildsAndLastCloseReleases) {
    unsigned setups = 0;
    std::vector<GuestVa> destroyed;
    // The fake stores a recognisable handle in kPipeline, which the destroy log must show again at
    // the last close.
    ScopedFake setup(gva::EngSkinPipelineSetup, [&] {
        ++setups;
        store32(kPipeline, 0x00460000);
        answer_eax(1);
        ret();
    });
    ScopedFake destroy(gva::EngPipelineDestroy, [&] {
        destroyed.push_back(stack_arg32(0));
        answer_eax(1);
        ret();
    });
    // Taken before the first open, so the equal count at the end proves that the scratch block,
    // the free list and the program buffer all went back to the heap.
    const uint32_t blocks = live_blocks();
    // Dirty heap memory shows the clearing of the scratch block.
    for (GuestVa a = engine_test::kHeapStart; a < engine_test::kHeapStart + 0x10000; a += 4) store32(a, 0xA5A5A5A5);
    open();
    open();
    EXPECT_EQ(setups, 1u);
    const GuestVa block = load32(kScratchBlock), list = load32(kFreeList);
    ASSERT_NE(block, 0u);
    ASSERT_NE(list, 0u);
    // Rounds up to a multiple of 16: a block at 0x1004 gives 0x1010, and one already at 0x1010
    // stays there. The unrounded address is kept separately in kScratchBlock.
    EXPECT_EQ(load32(kScratch), (block + 15) & ~15u);
    EXPECT_EQ(call_guest(gva::EngSkinGetScratch, {}), load32(kScratch));
    EXPECT_NE(std::count(allocations().begin(), allocations().end(), kScratchBytes), 0);
    // Checks from the raw block address, so the bytes in front of the aligned start must be
    // cleared too.
    for (uint32_t i = 0; i < kScratchBytes; ++i) ASSERT_EQ(load8(block + i), 0u) << i;
    EXPECT_EQ(load32(list + 16), kSkinSize);  // entry size
    EXPECT_EQ(load32(list + 24), 20u);        // entries per block

    // What the draw keeps is released with the pipeline at the last close.
    store32(kShaderCache + 4 * 3, 0x901);
    store32(kShaderCache + 4 * 200, 0x902);
    store32(kShaderCacheValid, 1);
    store32(kProgramBuffer, heap_alloc(64));
    store32(kProgramCapacity, 16);
    // One open is still outstanding after this close, so the list and the block must stay and
    // nothing may be destroyed.
    close();
    EXPECT_EQ(load32(kFreeList), list);
    EXPECT_EQ(load32(kScratchBlock), block);
    EXPECT_TRUE(destroyed.empty());
    close();
    EXPECT_EQ(destroyed, std::vector<GuestVa>{0x00460000});
    EXPECT_EQ(deleted_shaders, (std::vector<GuestVa>{0x901, 0x902}));
    for (uint32_t key = 0; key < 256; ++key) ASSERT_EQ(load32(kShaderCache + 4 * key), 0u);
    EXPECT_EQ(load32(kShaderCacheValid), 0u);
    // The two last-used words are reset to all ones, unlike the other state, which goes back to 0.
    EXPECT_EQ(load32(kLastShader), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kLastProgram), 0xFFFFFFFFu);
    for (GuestVa s : {kPipeline, kFreeList, kScratchBlock, kScratch, kProgramBuffer, kProgramCapacity, kOpenCount})
        EXPECT_EQ(load32(s), 0u) << std::hex << s;
    EXPECT_EQ(live_blocks(), blocks);
}

// A refused allocation leaves the free list word at 0. A later create must then return 0 without
// taking a record.
TEST_F(SkinTest, AnOpenWithoutMemoryLeavesNothingToCreateFrom) {
    fail_allocation(1);
    open();
    EXPECT_EQ(load32(kFreeList), 0u);
    EXPECT_EQ(create(2, 1), 0u);
    EXPECT_EQ(taken, 0u);
}

TEST_F(SkinTest, CreateLaysOutClearedArraysOrCopiesGivenOnes) {
    open();
    // Done before the baseline is read, so that heap memory the list takes for its entries is not
    // mistaken for a leak of the skins.
    warm_freelist();
    const uint32_t blocks = live_blocks();
    const GuestVa skin = create(3, 2);
    ASSERT_NE(skin, 0u);
    // Three vertices and two bones ask for 60 + 128 + 15 = 203 bytes: 4 index bytes and 16 weight
    // bytes per vertex, 64 bytes per matrix, and 15 spare bytes for the alignment.
    EXPECT_EQ(allocations().back(), 20u * 3 + 64u * 2 + 15);
    // The matrices come first, on the 16-byte boundary. The indices follow at 128 and the weights
    // at 128 + 12 = 140, so the arrays end at 188.
    const GuestVa matrices = load32(skin + kInverseBind);
    EXPECT_EQ(matrices % 16, 0u);
    EXPECT_EQ(load32(skin + kBoneIndices), matrices + 128);
    EXPECT_EQ(load32(skin + kWeights), matrices + 128 + 12);
    EXPECT_EQ(field(skin, kBoneCount), 2);
    EXPECT_EQ(load32(skin + kDataBlock), matrices & ~15u) << "the block rounded up";
    for (uint32_t i = 0; i < 128 + 12 + 48; ++i) ASSERT_EQ(load8(matrices + i), 0u) << i;
    for (uint32_t i = 16; i < kDataBlock; i += 4) ASSERT_EQ(load32(skin + i), 0u) << i;
    EXPECT_EQ(call_guest(gva::EngSkinGetBoneCount, {skin}), 2u);
    EXPECT_EQ(call_guest(gva::EngSkinGetInverseBind, {skin}), matrices);
    EXPECT_EQ(call_guest(gva::EngSkinGetBoneIndices, {skin}), matrices + 128);
    EXPECT_EQ(call_guest(gva::EngSkinGetWeights, {skin}), matrices + 140);

    // Each word holds a value derived from its offset, so an array copied to the wrong place or
    // cut short is caught.
    for (uint32_t i = 0; i < 128 + 12 + 48; i += 4) store32(kArrays + i, 0x1000 + i);
    // The sources are passed as weights, indices, matrices, the reverse of their order in memory.
    const GuestVa copied = create(3, 2, kArrays + 140, kArrays + 128, kArrays);
    ASSERT_NE(copied, 0u);
    for (uint32_t i = 0; i < 128 + 12 + 48; i += 4)
        ASSERT_EQ(load32(load32(copied + kInverseBind) + i), 0x1000 + i) << i;

    EXPECT_EQ(call_guest(gva::EngSkinDestroy, {skin}), 0u);
    EXPECT_EQ(call_guest(gva::EngSkinDestroy, {copied}), 0u);
    EXPECT_EQ(live_blocks(), blocks);
    // The two skins account for two takes and two gives; the third pair belongs to warm_freelist.
    EXPECT_EQ(taken, 3u);
    EXPECT_EQ(given, 3u);
}

TEST_F(SkinTest, CreateFailsWholeWhenMemoryIsRefused) {
    open();
    warm_freelist();
    const uint32_t blocks = live_blocks();
    const size_t asked = allocations().size();
    // 20 · 0x10000000 is 0x140000000, which would wrap to 0x40000000 in 32 bits. Create must
    // refuse before it asks the heap, hence the unchanged number of requests.
    EXPECT_EQ(create(0x10000000, 1), 0u) << "20n overflows";
    EXPECT_EQ(allocations().size(), asked);
    fail_allocation(1);
    EXPECT_EQ(create(4, 1), 0u);
    // When the data block is refused, the record already taken has to go back to the list, or each
    // failure would use up one entry.
    EXPECT_EQ(taken, given);
    EXPECT_EQ(live_blocks(), blocks);
}

// The two extensions differ on copy. A geometry's skin word is not handed over, since the
// destructor destroys the skin and two owners would destroy it twice, whereas a model's skeleton
// word is copied as it is.
TEST_F(SkinTest, ExtensionWordsOfGeometriesAndModels) {
    open();
    make_geometry(kGeometry, 2);
    store32(kOtherGeometry + kGeometryWordAt, 0xDEAD);
    EXPECT_EQ(call_guest(gva::EngSkinGeometryConstruct, {kOtherGeometry, 0, 4}), kOtherGeometry);
    EXPECT_EQ(skin_of(kOtherGeometry), 0u);
    const GuestVa skin = create(2, 1);
    store32(kGeometry + kGeometryWordAt, skin);
    EXPECT_EQ(call_guest(gva::EngSkinGeometryCopy, {kOtherGeometry, kGeometry, 0, 4}), kOtherGeometry);
    EXPECT_EQ(skin_of(kOtherGeometry), 0u) << "a copy starts without a skin";

    EXPECT_EQ(call_guest(gva::EngModelSetSkeleton, {kModel, 0x123400}), kModel);
    EXPECT_EQ(call_guest(gva::EngModelGetSkeleton, {kModel}), 0x123400u);
    EXPECT_EQ(call_guest(gva::EngSkinModelCopy, {kOtherModel, kModel, 0, 4}), kOtherModel);
    EXPECT_EQ(load32(kOtherModel + kModelWordAt), 0x123400u);
    EXPECT_EQ(call_guest(gva::EngSkinModelDestruct, {kOtherModel, 0, 4}), kOtherModel);
    EXPECT_EQ(load32(kOtherModel + kModelWordAt), 0u);

    // The destructor releases the second stream and destroys the skin.
    const uint32_t blocks = live_blocks();
    store32(skin + kStreamBuffer, 0x7777);
    store32(skin + kStreamStride, 6);
    EXPECT_EQ(call_guest(gva::EngSkinGeometryDestruct, {kGeometry, 0, 4}), kGeometry);
    EXPECT_EQ(released, std::vector<GuestVa>{0x7777});
    EXPECT_EQ(skin_of(kGeometry), 0u);
    EXPECT_EQ(live_blocks(), blocks - 1);
    EXPECT_EQ(given, 1u);
}

// Setting the same skin twice must build the palette once. Setting 0 detaches the skin and
// releases its stream buffer but, unlike the geometry's destructor, does not destroy the record.
TEST_F(SkinTest, SetSkinBuildsThePaletteOnceAndZeroLeavesTheRecord) {
    set_descriptors({{0, 0, 1, 0, 0, 0}});
    open();
    make_geometry(kGeometry, 1);
    const GuestVa skin = create(1, 2);
    set_vertex(skin, 0, 0x01, {1.0f, 0, 0, 0});
    // The wrapper counts calls and still runs the real routine. The pointer is captured by
    // reference because previous() can only be asked once the fake exists.
    GuestFn real_clear = nullptr;
    ScopedFake counted(gva::EngSkinClearPalette, [&] { real_clear(); });
    real_clear = counted.previous();
    EXPECT_EQ(call_guest(gva::EngGeometrySetSkin, {kGeometry, skin}), kGeometry);
    EXPECT_EQ(call_guest(gva::EngGeometrySetSkin, {kGeometry, skin}), kGeometry);
    EXPECT_EQ(counted.calls(), 1u);
    EXPECT_EQ(call_guest(gva::EngGeometryGetSkin, {kGeometry}), skin);
    EXPECT_EQ(field(skin, kPaletteCount), 1);

    store32(skin + kStreamBuffer, 0x7777);
    EXPECT_EQ(call_guest(gva::EngGeometrySetSkin, {kGeometry, 0}), kGeometry);
    EXPECT_EQ(released, std::vector<GuestVa>{0x7777});
    EXPECT_EQ(skin_of(kGeometry), 0u);
    EXPECT_EQ(field(skin, kBoneCount), 2) << "the old record is its caller's";
    EXPECT_EQ(field(skin, kStreamBuffer), 0);
    EXPECT_EQ(given, 0u);
}

TEST_F(SkinTest, ModelsSwitchToThePipelineOnlyWithASkinnedGeometry) {
    open();
    // Written after the open, so the handle expected below is known whatever the open stored.
    store32(kPipeline, 0x00460000);
    make_geometry(kGeometry, 1);
    make_geometry(kOtherGeometry, 1);
    store32(kGeometry + kGeometryWordAt, create(1, 1));
    // Three situations: a geometry with a skin, one without, and no geometry at all. Only the
    // first may replace the model's pipeline; the others must leave 0x5555 alone.
    const struct {
        GuestVa geometry;
        uint32_t expected;
    } cases[] = {{kGeometry, 0x00460000}, {kOtherGeometry, 0x5555}, {0, 0x5555}};
    for (const auto& c : cases) {
        store32(kModel + kModelGeometry, c.geometry);
        store32(kModel + kModelPipeline, 0x5555);
        EXPECT_EQ(call_guest(gva::EngSkinModelReadDone, {kModel, 0, 4}), 1u);
        EXPECT_EQ(load32(kModel + kModelPipeline), c.expected) << std::hex << c.geometry;
        // Put back between the two calls, so the request callback cannot pass on what the read
        // callback stored.
        store32(kModel + kModelPipeline, 0x5555);
        EXPECT_EQ(call_guest(gva::EngSkinModelRequest, {kModel, 0, 4, 7}), 1u);
        EXPECT_EQ(load32(kModel + kModelPipeline), c.expected);
    }

    const GuestVa pipeline = kArrays;
    store32(kModel + kModelPipeline, pipeline);
    store32(pipeline + 48, 0xABCD);
    // The data word at 48 is returned only when the owner word at 44 is 0x116, the number attach
    // registers with. Another owner gives 0.
    for (const auto& [owner, expected] : {std::pair{0x116u, 0xABCDu}, std::pair{0x124u, 0u}}) {
        store32(pipeline + 44, owner);
        EXPECT_EQ(call_guest(gva::EngModelGetSkinPipelineData, {kModel}), expected) << owner;
    }
}

TEST_F(SkinTest, PaletteNumbersWeightedBonesInBoneOrder) {
    set_descriptors({{0, 0, 3, 0, 0, 0}, {0, 0, 2, 0, 0, 0}, {0, 0, 4, 0, 0, 0}});
    open();
    make_geometry(kGeometry, 3);
    const GuestVa skin = create(3, 10);
    // Index bytes are read from the low end: 0x07 names bone 7 first, and 0x0903 names bone 3,
    // then bone 9. The bones are met as 7, 3, 9 but must be numbered 3, 7, 9.
    set_vertex(skin, 0, 0x07, {1.0f, 0, 0, 0});
    set_vertex(skin, 1, 0x0903, {1.0f, 0, 0, 0});       // bone 9 has no weight here
    set_vertex(skin, 2, 0x0904, {0.0f, 0.5f, 0, 0});    // first at the threshold, second above
    call_guest(gva::EngGeometrySetSkin, {kGeometry, skin});
    EXPECT_EQ(field(skin, kPaletteCount), 3);
    EXPECT_EQ(field(skin, kWeightsPerVertex), 2);
    EXPECT_EQ(slot_to_bone(skin, 0), 3);
    EXPECT_EQ(slot_to_bone(skin, 1), 7);
    EXPECT_EQ(slot_to_bone(skin, 2), 9);
    EXPECT_EQ(slot_to_bone(skin, 3), -1);
    EXPECT_EQ(bone_to_slot(skin, 3), 0);
    EXPECT_EQ(bone_to_slot(skin, 7), 1);
    EXPECT_EQ(bone_to_slot(skin, 9), 2);
    // Slot 0 is also the valid slot of bone 3, so this table alone cannot tell whether a bone is
    // in the palette.
    EXPECT_EQ(bone_to_slot(skin, 4), 0) << "bones without weight";
    EXPECT_EQ(bone_to_slot(skin, 255), 0);

    // No weight above the threshold: an empty palette and the table's smallest count.
    const GuestVa empty = create(3, 10);
    set_vertex(empty, 0, 0x07, {0.0f, -1.0f, 0, 0});
    make_geometry(kOtherGeometry, 3);
    call_guest(gva::EngGeometrySetSkin, {kOtherGeometry, empty});
    EXPECT_EQ(field(empty, kPaletteCount), 0);
    EXPECT_EQ(field(empty, kWeightsPerVertex), 2);
    EXPECT_EQ(slot_to_bone(empty, 0), -1);

    // A native geometry keeps the palette it was given.
    const GuestVa native = create(1, 1);
    // A value no build could produce from one vertex and one bone, so a rebuild would be noticed.
    store32(native + kPaletteCount, 77);
    make_geometry(kGeometry + 0x100, 1, kGeomFlagNative);
    call_guest(gva::EngGeometrySetSkin, {kGeometry + 0x100, native});
    EXPECT_EQ(field(native, kPaletteCount), 77);
}

TEST_F(SkinTest, WeightCountsAndProgramsFromTheDescriptorTable) {
    // Fields in order: class, colours, weights, directional, point, program. The weight counts are
    // 2, 4, 3, 3, 3, deliberately unsorted.
    set_descriptors({{0, 0, 2, 1, 0, 0xA0}, {0, 0, 4, 0, 0, 0xA1}, {0, 1, 3, 2, 4, 0xA2}, {0, 1, 3, 4, 8, 0xA3},
                     {1, 1, 3, 9, 9, 0xA4}});
    // The pick is the smallest count in the table that is not below k, and the largest one when k
    // exceeds them all: 3 gives 3, 5 gives 4.
    const struct {
        int32_t k, expected;
    } counts[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 4}};
    for (const auto& c : counts) EXPECT_EQ(guest::skin::pick_weight_count(c.k), c.expected) << c.k;

    // Class, colours and weights must match exactly, so the last row finds nothing although a
    // four-weight entry exists. The light counts are minimums: asking for 3 directional skips
    // entry 2, which has 2, and takes entry 3, which has 4.
    const struct {
        int32_t cls, colours, weights, directional, point;
        uint32_t index;
        uint32_t program;  // 0: none
    } finds[] = {
        {0, 1, 3, 2, 4, 2, 0xA2},  // first in table order
        {0, 1, 3, 3, 0, 3, 0xA3},  // capacities at least those asked
        {0, 1, 3, 5, 0, 0, 0},
        {0, 0, 2, 1, 0, 0, 0xA0},
        {1, 1, 3, 0, 0, 4, 0xA4},
        {0, 0, 3, 0, 0, 0, 0},
    };
    const GuestVa out = kArrays;
    for (const auto& f : finds) {
        // Filled beforehand, because a miss writes index 0. Entry 0 is also a valid hit, so only
        // the returned descriptor tells the two apart.
        store32(out, 0xFFFF);
        const GuestVa d = call_guest(gva::EngSkinFindProgram,
                                     {uint32_t(f.cls), uint32_t(f.colours), uint32_t(f.weights),
                                      uint32_t(f.directional), uint32_t(f.point), out});
        EXPECT_EQ(load32(out), f.index) << f.weights << "/" << f.directional;
        if (f.program == 0) {
            EXPECT_EQ(d, 0u);
        } else {
            ASSERT_NE(d, 0u);
            EXPECT_EQ(call_guest(gva::EngSkinProgramOf, {d}), f.program);
        }
    }
    EXPECT_EQ(call_guest(gva::EngSkinProgramCount, {}), 192u);
    EXPECT_EQ(call_guest(gva::EngSkinProgramTable, {}), kProgramTable);
}
