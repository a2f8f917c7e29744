/*
 * Checks the life of a world object: creation from a box, failures on the way, lookup of the world
 * that owns a sector, destruction, and the opening of its module. The tests build trees by hand or
 * through EngWorldCreate, then compare the exact order of frees, destructor calls and mesh
 * releases that the fixture's fakes record. Two layouts are told apart throughout: trees whose
 * nodes are separate allocations, and worlds that live in a single block.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/title/engine/world_tree_fixture.h"

using namespace eng_world;
using namespace world_tree_test;

namespace {
constexpr GuestVa kBox = engine_test::kScratch + 0x200;
// The maximum comes before the minimum, in the order that set_box takes them.
constexpr float kMax[3] = {100, 50, 25}, kMin[3] = {-100, -50, -25};
constexpr GuestVa kSectorDtor = stream_test::kTestRoutines + 0x600;
constexpr GuestVa kStopAtFirst = stream_test::kTestRoutines + 0x610;

// Raw words, so floats are compared bit for bit.
std::vector<uint32_t> words(GuestVa va, unsigned n) {
    std::vector<uint32_t> out;
    for (unsigned i = 0; i < n; ++i) out.push_back(load32(va + 4 * i));
    return out;
}
}  // namespace

class WorldObjectTest : public WorldTreeTest {
protected:
    // Gives each sector 4 more bytes, which shows in the size reported when its allocation fails,
    // and a destructor that records the sector.
    void register_tree_extensions() override {
        call_guest(gva::EngWorldSectorRegisterExtension, {4, 0x77, 0, kSectorDtor, 0});
    }
    GuestVa create() {
        set_box(kBox, kMax, kMin);
        return call_guest(gva::EngWorldCreate, {kBox});
    }
    std::vector<GuestVa> destructed;
    ScopedFake dtor_{kSectorDtor, [this] { destructed.push_back(stack_arg32(0)), answer_eax(stack_arg32(0)), ret(); }};
};

TEST_F(WorldObjectTest, CreateGivesOneSectorCoveringTheBox) {
    const GuestVa w = create();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(load8(w + kWorldType), 7u);
    EXPECT_EQ(load32(w + kWorldFlags), 0u);
    EXPECT_EQ(load32(w + kWorldOrder), 2u);
    EXPECT_EQ(words(w + kWorldBox, 6), words(kBox, 6));
    EXPECT_EQ(words(w + kWorldVector, 3), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(load32(w + kWorldSectorRender), 0x185EE0u);
    EXPECT_EQ(load32(w + kWorldGroupCursor), w + kWorldGroups);
    // Both lights' and groups' lists start empty, each head pointing to itself.
    for (uint32_t head : {kWorldGroups, kWorldLocalLights, kWorldGlobalLights}) EXPECT_EQ(load32(w + head), w + head);

    const GuestVa s = load32(w + kWorldRoot);
    // This type value marks a leaf; the hand-built sectors further down use it too.
    EXPECT_EQ(load32(s + kSecType), 0xFFFFFFFFu);
    EXPECT_EQ(words(s + kSecCellBox, 6), words(kBox, 6));
    EXPECT_EQ(words(s + kSecGeomBox, 6), words(kBox, 6));
    for (uint32_t field = kSecTriangles; field <= kSecCache; field += 4) EXPECT_EQ(load32(s + field), 0u) << field;
    for (uint32_t head : {kSecModelsFlagged, kSecModels, kSecLights}) EXPECT_EQ(load32(s + head), s + head);
    // A sector without meshes points to a shared empty header instead of holding zero, and
    // destruction still passes that header on, as the check below shows.
    EXPECT_EQ(load32(s + kSecMeshHeader), kMeshHeaderEmpty);
    EXPECT_EQ(load32(s + kSecPackedTree), 0u);
    EXPECT_EQ(load16(s + kSecTriangleCount), 0u);
    EXPECT_EQ(call_guest(gva::EngWorldSectorGetWorld, {s}), w);

    EXPECT_EQ(call_guest(gva::EngWorldSetSectorRenderCallback, {w, 0x123450}), w);
    EXPECT_EQ(call_guest(gva::EngWorldGetSectorRenderCallback, {w}), 0x123450u);
    // Zero does not clear the callback but brings back the default one.
    call_guest(gva::EngWorldSetSectorRenderCallback, {w, 0});
    EXPECT_EQ(call_guest(gva::EngWorldGetSectorRenderCallback, {w}), 0x185EE0u);

    EXPECT_EQ(call_guest(gva::EngWorldDestroy, {w}), 1u);
    EXPECT_EQ(destroyed_headers, std::vector<GuestVa>{kMeshHeaderEmpty});
    EXPECT_EQ(destructed, std::vector<GuestVa>{s});
    // s serves only as an address here: with the world off the list, no owner is found for it.
    EXPECT_EQ(call_guest(gva::EngWorldSectorGetWorld, {s}), 0u);
}

TEST_F(WorldObjectTest, CreateFailuresLeaveNothingBehind) {
    fail_build = true;
    EXPECT_EQ(create(), 0u);
    // The mesh list made before the failed build must be given back, and only once.
    EXPECT_EQ(destroyed_lists.size(), 1u);
    fail_build = false;

    fail_allocation(1);  // the world
    EXPECT_EQ(create(), 0u);
    fail_allocation(2);  // the sector, with the test's extension
    EXPECT_EQ(create(), 0u);
    // The detail word is the size asked for. The failed build leaves no entry, so exactly the two
    // allocation failures are listed.
    EXPECT_EQ(reports, (std::vector<world_test::Report>{{2, 0x80000013, kWorldBase}, {2, 0x80000013, kSectorBase + 4}}));
    EXPECT_EQ(load32(engine_test::kGlobals + kWorldPart + kWorldPartList), engine_test::kGlobals + kWorldPart + kWorldPartList)
        << "no world stays listed";
}

// A separately allocated tree is freed node by node, children before parents, with exactly
// the arrays that are present; its links and caches are released first.
TEST_F(WorldObjectTest, DestroyFreesASeparateTreeOnce) {
    const GuestVa a = leaf(), b = leaf(), c = leaf();
    const GuestVa inner = split(4, 0, 0, b, c), root = split(0, 0, 0, a, inner);
    const GuestVa positions = alloc(12), texset2 = alloc(8), tree = alloc(6);
    store32(b + kSecPositions, positions);
    store32(b + kSecTexSets + 8, texset2);
    store32(c + kSecPackedTree, tree);
    // A marker, not a real block; it shows up in cache_freed and not in freed.
    store32(c + kSecCache, 0x9990);
    const GuestVa w = world(root);
    const GuestVa m = model(0, 0, 0, 0, 1000, 0, w);
    sync(m);
    // With radius 1000 around the origin, the model touches all three leaves, so destruction has
    // three links to release.
    EXPECT_EQ(sectors_of(m + kModelLinks).size(), 3u);

    // Forgets the frees made while building, so that the next list is the destruction alone.
    freed.clear();
    EXPECT_EQ(call_guest(gva::EngWorldDestroy, {w}), 1u);
    // Leaf a owns nothing; b goes after its positions and its third texture set, c after its
    // packed tree. Then come inner, root and the world itself.
    EXPECT_EQ(freed, (std::vector<GuestVa>{a, positions, texset2, b, tree, c, inner, root, w}));
    EXPECT_EQ(destructed, (std::vector<GuestVa>{a, b, c}));
    EXPECT_EQ(cache_freed, std::vector<GuestVa>{0x9990});
    EXPECT_TRUE(sectors_of(m + kModelLinks).empty());
}

// A single-block world: every sector destructed and unlinked in place, only the block freed
// (besides what the meshes and the material list own).
TEST_F(WorldObjectTest, DestroyOfASingleBlockWorldFreesOnlyTheBlock) {
    // One world of 124 bytes, one split node of 24 and two sectors of 148 make 444. The root
    // starts at 124, a at 148 and b at 296, which ends exactly at 444.
    constexpr uint32_t kSize = 124 + 24 + 2 * 148;
    const GuestVa w = alloc(kSize), root = w + 124, a = root + 24, b = a + 148;
    store8(w + kWorldPrivate, kWorldSingleBlock);
    store32(w + kWorldRoot, root);
    store32(root + kSplitAxis, 0);
    store32(root + kSplitBelow, a), store32(root + kSplitAbove, b);
    for (GuestVa s : {a, b}) {
        store32(s, 0xFFFFFFFFu);
        // Both links of each head point back to the head, which makes the list empty and ready for
        // the light placed below.
        for (uint32_t head : {kSecModelsFlagged, kSecModels, kSecLights}) store32(s + head, s + head), store32(s + head + 4, s + head);
        store32(s + kSecPositions, 0x5550);  // inside the block: never freed
    }
    // A marker for a header outside the block: it must be released even though the sector is not
    // freed.
    store32(a + kSecMeshHeader, 0xA0);
    call_guest_v(gva::EngWorldListAdd, {w, kSize});
    // With a size given, the whole block counts as the world's: offset 443 is the last that
    // belongs to it and 444 is already outside.
    EXPECT_EQ(call_guest(gva::EngWorldSectorGetWorld, {w + kSize - 1}), w);
    EXPECT_EQ(call_guest(gva::EngWorldSectorGetWorld, {w + kSize}), 0u);
    // Radius 5 around x = 0 reaches both sides of the split, so both sectors hold a link.
    const GuestVa l = light(1, 0, 0, 0, 5, 0x80, w);
    sync(l);
    EXPECT_EQ(sectors_of(l + kLightSectorLinks).size(), 2u);

    freed.clear();
    call_guest(gva::EngWorldDestroy, {w});
    EXPECT_EQ(freed, std::vector<GuestVa>{w});
    EXPECT_EQ(destructed, (std::vector<GuestVa>{a, b}));
    EXPECT_EQ(destroyed_headers, std::vector<GuestVa>{0xA0});
    EXPECT_TRUE(sectors_of(l + kLightSectorLinks).empty());
}

TEST_F(WorldObjectTest, SectorLookupAndWalks) {
    const GuestVa a = leaf(), b = leaf();
    const GuestVa w = world(split(0, 0, 0, a, b));
    EXPECT_EQ(call_guest(gva::EngWorldSectorGetWorld, {b}), w);
    EXPECT_EQ(call_guest(gva::EngWorldSectorGetWorld, {b + 4}), 0u) << "only a sector's own address";
    EXPECT_EQ(call_guest(gva::EngWorldSectorGetWorld, {w}), 0u);

    std::vector<GuestVa> visited;
    // Answering 0 ends the walk after the first sector, yet the walk still answers the world.
    ScopedFake stop(kStopAtFirst, [&visited] { visited.push_back(stack_arg32(0)), answer_eax(0), ret(); });
    EXPECT_EQ(call_guest(gva::EngWorldForAllSectors, {w, kStopAtFirst, 0}), w);
    EXPECT_EQ(visited, std::vector<GuestVa>{a});

    const GuestVa head = engine_test::kGlobals + kWorldPart + kWorldPartList;
    const std::vector<uint32_t> before = words(head, 2);
    // Removing an address that was never listed must leave both links of the head as they were.
    call_guest_v(gva::EngWorldListRemove, {0x777000});  // never listed
    EXPECT_EQ(words(head, 2), before);
    call_guest_v(gva::EngWorldListRemove, {w});
    EXPECT_EQ(load32(head), head);
    // Lookup goes through the list, so the sector has no owner now although its memory still
    // exists. The world can still be destroyed afterwards.
    EXPECT_EQ(call_guest(gva::EngWorldSectorGetWorld, {a}), 0u);
    call_guest(gva::EngWorldDestroy, {w});
}

TEST_F(WorldObjectTest, ModuleOpenBuildsPipelinesBeforeItsFreelist) {
    // The fixture has opened the module already, so it is closed first to get a fresh start.
    call_guest(gva::EngWorldModuleClose, {engine_test::kGlobals, kWorldPart, 12});
    EXPECT_EQ(log, std::vector<std::string>{"pipelines close"});
    EXPECT_EQ(load32(engine_test::kGlobals + kWorldPart), 0u);

    pipelines_ok = false;
    const uint32_t allocations_before = allocations().size();
    EXPECT_EQ(call_guest(gva::EngWorldModuleOpen, {engine_test::kGlobals, kWorldPart, 12}), 0u);
    // Equal counts show that the pipelines are tried first and that their failure stops the
    // opening before it allocates.
    EXPECT_EQ(allocations().size(), allocations_before) << "no freelist without pipelines";
    pipelines_ok = true;
    // Now the pipelines succeed and the first allocation fails; the count of opens must stay 0
    // after both failures.
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngWorldModuleOpen, {engine_test::kGlobals, kWorldPart, 12}), 0u);
    EXPECT_EQ(load32(kWorldOpenCount), 0u);
    // This opening is left in place for the fixture's teardown to close.
    EXPECT_EQ(call_guest(gva::EngWorldModuleOpen, {engine_test::kGlobals, kWorldPart, 12}), engine_test::kGlobals);
    EXPECT_EQ(load32(kWorldOpenCount), 1u);
    EXPECT_EQ(load32(kWorldPartOffset), kWorldPart);

    EXPECT_EQ(load32(kSectorOpenCount), 1u);
    call_guest(gva::EngSectorModuleOpen, {engine_test::kGlobals, 0, 0});
    EXPECT_EQ(load32(kSectorOpenCount), 2u);
    // Undoes the second opening, so the count is back at the one that the fixture closes.
    call_guest(gva::EngSectorModuleClose, {engine_test::kGlobals, 0, 0});
}
