// The scene-model list: creation and its failure points, clones and their counts, the setters on
// the first record of an id, destruction one by one and all together.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/scene_models_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/model_names.h"

namespace {
using namespace scene_models;
using match_test::GuestCall;

// Covers the life of scene-model records: creating them from a file or as clones of a table row,
// changing them by id, and destroying them. Row 2 names a file that yields nothing until a test
// stores a group for it in files, which then feeds the next create(). Results are read back from
// the guest list through records() and from the order of the faked engine calls. Creation swaps
// the current texture dictionary and the read callback while it loads, so several tests end with
// expect_restored().
class SceneModelList : public SceneModelTest {
protected:
    void SetUp() override {
        SceneModelTest::SetUp();
        set_row(2, "FILE2.DFF");
        files["FILE2.DFF"] = 0;  // refused unless a test gives a group
    }
    // The dictionary and the callback are as they were before the call.
    void expect_restored() {
        // Creation replaces both values while it loads, so an exit path that skipped the restore
        // would leave the props dictionary or the lookup callback here.
        EXPECT_EQ(current, 0x00470F00u);
        EXPECT_EQ(read_callback, 0x00123450u);
    }
};

TEST_F(SceneModelList, EachFailurePointFreesWhatItMadeAndRestoresTheDictionaryAndCallback) {
    // Each case lets the earlier steps succeed and fails one later step. The undone list is
    // therefore what had been made so far in reverse order, with the record's memory freed last.
    const struct {
        const char* what;
        bool alloc, load, node, root;
        std::vector<GuestVa> undone;
    } cases[] = {
        {"allocation", false, true, true, true, {}},
        {"load", true, false, true, true, {gva::TitleFree}},
        {"node", true, true, false, true, {gva::EngModelGroupDestroy, gva::TitleFree}},
        {"root", true, true, true, false, {gva::EngNodeDestroy, gva::EngModelGroupDestroy, gva::TitleFree}},
    };
    for (const auto& c : cases) {
        calls.clear();
        refuse_alloc = !c.alloc, refuse_node = !c.node;
        // Every case that loads gets a fresh group, because a failing create destroys the one it
        // was given.
        files["FILE2.DFF"] = c.load ? group({model({})}, c.root) : 0;
        EXPECT_EQ(create(9, 2, 0), 0u) << c.what;
        EXPECT_TRUE(records().empty()) << c.what;
        std::vector<GuestVa> undone;
        for (const GuestVa va : calls.order())
            if (va == gva::TitleFree || va == gva::EngModelGroupDestroy || va == gva::EngNodeDestroy) undone.push_back(va);
        EXPECT_EQ(undone, c.undone) << c.what;
        expect_restored();
        // The allocation's failure touches nothing else.
        if (!c.alloc) {
            EXPECT_EQ(calls.order(), std::vector<GuestVa>{gva::TitleAlloc});
        }
    }
}

TEST_F(SceneModelList, SuccessAppendsInOrderVisibleWithModeZeroUnderThePlacementNode) {
    // The group has two models so that storing the first one on the record can be told from
    // storing another.
    const GuestVa m = model({}), g = group({m, model({})});
    files["FILE2.DFF"] = g;
    EXPECT_EQ(create(5, 2, 0, 0.25f), 1u);
    // The second record needs a group of its own, since each loaded record owns and later destroys
    // its group.
    files["FILE2.DFF"] = group({model({})});
    EXPECT_EQ(create(6, 2, 0), 1u);
    const auto list = records();
    ASSERT_EQ(list.size(), 2u);
    const GuestVa r = list[0];
    EXPECT_EQ(load32(r + kId), 5u);
    EXPECT_EQ(load32(list[1] + kId), 6u);
    EXPECT_EQ(load32(r + kRow), 2u);
    EXPECT_EQ(load32(r + kVisible), 1u);
    EXPECT_EQ(load32(r + kCameraMode), 0u);
    EXPECT_EQ(f(r + kRate), 0.25f);
    EXPECT_EQ(load32(r + kClone), 0u);
    EXPECT_EQ(load32(r + kGroup), g);
    EXPECT_EQ(load32(r + kFirstModel), m);
    EXPECT_EQ(load32(list[1] + kNext), 0u);
    const auto alloc_call = calls.of(gva::TitleAlloc)[0];
    EXPECT_EQ(alloc_call.words, (std::vector<uint32_t>{0, 52, 4, kAllocText, kAllocFile, 827}));
    const auto child = calls.of(gva::EngNodeAddChild)[0];
    // The record's own node is the parent and the group's root the child. Position is set on the
    // parent and rotation on the root, so the two can change independently.
    EXPECT_EQ(child.word(0), load32(r + kNode));
    EXPECT_EQ(child.word(1), load32(g + kGroupRoot));
    const auto place = calls.of(gva::EngNodeTranslate)[0];
    EXPECT_EQ(place.words, (std::vector<uint32_t>{load32(r + kNode), position, 0}));
    // While it loaded: the props dictionary current and the read callback the current-dictionary
    // lookup; the morph loop set up for the loaded (not cloned) group.
    EXPECT_EQ(calls.of(gva::EngTexDictSetCurrent)[0].word(0), props);
    EXPECT_EQ(calls.of(gva::EngTextureSetReadCallback)[0].word(0), gva::FindTextureInCurrentDict);
    // One call per loaded group: the first group has two models, yet only one of them gets the
    // loop.
    EXPECT_EQ(calls.count(gva::EngMorphModelSetInterpolator), 2u);
    expect_restored();
}

TEST_F(SceneModelList, AClonesItsRowsGroupCountsItAndMarksTheRowModelOnlyDuringTheClone) {
    const GuestVa row_model = load_row(3);
    // A flag that is already set shows that the mark is added to the word and the old value put
    // back: 0x100, 0x104 during the clone, 0x100 again.
    store32(row_model + kModelMorphFlags, 0x100);
    uint32_t flags_during = 0;
    // The flags have to be read inside the fake, because the mark is gone once the routine
    // returns.
    calls.fake(gva::EngModelGroupClone, 1, [&](const GuestCall& c) {
        EXPECT_EQ(c.word(0), load32(row(3) + kRowGroup));
        flags_during = load32(row_model + kModelMorphFlags);
        return group({model({})});
    });
    EXPECT_EQ(create(151, 3, 1), 1u);
    EXPECT_EQ(flags_during, 0x104u);
    EXPECT_EQ(load32(row_model + kModelMorphFlags), 0x100u);
    EXPECT_EQ(load32(row(3) + kRowClones), 1u);
    // A clone takes its group from the row, so no file is read.
    EXPECT_EQ(calls.count(gva::LoadStreamObject), 0u);
    EXPECT_EQ(calls.count(gva::EngMorphModelSetInterpolator), 0u);  // clones share the row's loop
    EXPECT_EQ(load32(records()[0] + kClone), 1u);

    EXPECT_EQ(call_guest(gva::DestroySceneModel, {151}), 1u);
    // Destroying a clone gives its count back to the row, here from 1 to 0.
    EXPECT_EQ(load32(row(3) + kRowClones), 0u);
}

TEST_F(SceneModelList, ARowOutsideTheTableOrACloneOfAnUnloadedRowIsRefused) {
    files["FILE2.DFF"] = group({model({})});
    // One good record is made first, so the refusals can be seen to leave an existing list as it
    // was.
    ASSERT_EQ(create(1, 2, 0), 1u);
    calls.clear();
    // The table has rows 0 to 7, so 8 is the first index past its end, and 0xFFFFFFFF covers a
    // negative index. All three refusals come before any allocation.
    EXPECT_EQ(create(2, 8, 0), 0u);
    EXPECT_EQ(create(2, 0xFFFFFFFF, 1), 0u);
    EXPECT_EQ(create(2, 4, 1), 0u);  // row 4 not loaded
    EXPECT_TRUE(calls.calls().empty());
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(SceneModelList, TheAxisLengthDecidesTheRotationAndTheTurnIsAboutTheRootsOwnX) {
    const GuestVa axis = alloc(16), nan_axis = alloc(16);
    storef32(axis + 4, 2.0f);
    storef32(nan_axis + 0, std::numeric_limits<float>::quiet_NaN());
    // A zero-length axis gives no rotation of its own. A NaN length is not equal to zero, so that
    // axis is still used. The extra turn has mode 0 when it comes first and mode 2 when it follows
    // the axis rotation, so that it adds to it.
    const struct {
        GuestVa axis;
        uint32_t turn;
        std::vector<uint32_t> rotations;  // the axis word and mode of each rotation (0 the root's x)
    } cases[] = {{zero_axis, 0, {}}, {zero_axis, 1, {0, 0}}, {axis, 0, {axis, 0}}, {axis, 1, {axis, 0, 0, 2}},
                 {nan_axis, 0, {nan_axis, 0}}};
    for (const auto& c : cases) {
        files["FILE2.DFF"] = group({model({})});
        calls.clear();
        ASSERT_EQ(create(1, 2, 0, 0.5f, c.axis, 30.0f, c.turn), 1u);
        // Records from earlier cases stay in the list under the same id, and the newest is at the
        // end.
        const GuestVa root = load32(load32(records().back() + kGroup) + kGroupRoot);
        std::vector<uint32_t> seen;
        for (const GuestCall& r : calls.of(gva::EngNodeRotate)) {
            EXPECT_EQ(r.word(0), root);
            // The root's matrix starts at root + 16, so that address is its own x row. It is
            // written as 0 because the root differs from case to case.
            seen.push_back(r.word(1) == root + 16 ? 0 : r.word(1));
            seen.push_back(r.word(3));
            EXPECT_EQ(r.word(2), f32_bits(r.word(1) == root + 16 ? -90.0f : 30.0f));
        }
        EXPECT_EQ(seen, c.rotations) << c.axis << " " << c.turn;
    }
}

TEST_F(SceneModelList, TwoRecordsOfOneIdTheSettersActOnTheFirstAndDestroyAllRemovesBoth) {
    files["FILE2.DFF"] = group({model({})});
    ASSERT_EQ(create(7, 2, 0), 1u);
    files["FILE2.DFF"] = group({model({})});
    ASSERT_EQ(create(7, 2, 0), 1u);
    const auto list = records();
    // This setter writes the word that the frame update reads as the camera mode.
    call_guest_v(gva::SetSceneModelWord24, {7, 2});
    call_guest_v(gva::SetSceneModelVisible, {7, 0});
    EXPECT_EQ(load32(list[0] + kCameraMode), 2u);
    EXPECT_EQ(load32(list[1] + kCameraMode), 0u);
    EXPECT_EQ(load32(list[0] + kVisible), 0u);
    EXPECT_EQ(load32(list[1] + kVisible), 1u);
    EXPECT_EQ(call_guest(gva::GetSceneModelGroup, {7}), load32(list[0] + kGroup));
    EXPECT_EQ(call_guest(gva::GetSceneModelGroup, {8}), 0u);
    calls.clear();
    // The calls with id 8 find no record and must do nothing, which is why one translation and two
    // rotations are expected from the five calls. Unlike creation, these routines pass a zero axis
    // on to the engine.
    call_guest_v(gva::SetSceneModelPosition, {7, position});
    call_guest_v(gva::RotateSceneModel, {7, zero_axis, f32_bits(45.0f), 1});
    call_guest_v(gva::SetSceneModelRotation, {7, zero_axis, f32_bits(10.0f)});
    call_guest_v(gva::SetSceneModelWord24, {8, 1});
    call_guest_v(gva::SetSceneModelPosition, {8, position});
    EXPECT_EQ(calls.of(gva::EngNodeTranslate).size(), 1u);
    EXPECT_EQ(calls.of(gva::EngNodeTranslate)[0].word(0), load32(list[0] + kNode));
    const auto turns = calls.of(gva::EngNodeRotate);
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0].word(0), load32(load32(list[0] + kGroup) + kGroupRoot));
    // RotateSceneModel hands on the mode it was given, 1, while SetSceneModelRotation uses mode 0
    // and so replaces the rotation.
    EXPECT_EQ(turns[0].word(3), 1u);
    EXPECT_EQ(turns[1].word(3), 0u);

    // Destroying an unknown id returns 0 and leaves the list alone.
    EXPECT_EQ(call_guest(gva::DestroySceneModel, {8}), 0u);
    EXPECT_EQ(records().size(), 2u);
    // Both slots are filled so that emptying the list has something to release: the texture cache
    // in slot 7, then the props in slot 19.
    slots[kCacheSlot] = 0x4700, slots[kPropsSlot] = 0x4800;
    calls.clear();
    call_guest_v(gva::DestroyAllSceneModels, {});
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(load32(kListHead), 0u);
    EXPECT_EQ(calls.count(gva::TitleFree), 2u);
    std::vector<uint32_t> released;
    for (const GuestCall& c : calls.of(gva::SlotObjectRelease)) released.push_back(c.word(0));
    EXPECT_EQ(released, (std::vector<uint32_t>{7, 19}));
    // Each record's group came off its placement node before it was destroyed, then the node.
    std::vector<GuestVa> order;
    // The group is detached first so that the node and the group are destroyed separately.
    for (const GuestVa va : calls.order())
        if (va == gva::EngNodeRemoveChild || va == gva::EngModelGroupDestroy || va == gva::EngNodeDestroy ||
            va == gva::TitleFree)
            order.push_back(va);
    EXPECT_EQ(order, (std::vector<GuestVa>{gva::EngNodeRemoveChild, gva::EngModelGroupDestroy, gva::EngNodeDestroy,
                                           gva::TitleFree, gva::EngNodeRemoveChild, gva::EngModelGroupDestroy,
                                           gva::EngNodeDestroy, gva::TitleFree}));
}

TEST_F(SceneModelList, DestroyAllKeepsTheSlotsWhileATableRowIsLoaded) {
    // A loaded row still relies on the shared slots, so they must outlive the last record. The row
    // alone decides this, as the list does become empty.
    load_row(6);
    files["FILE2.DFF"] = group({model({})});
    ASSERT_EQ(create(1, 2, 0), 1u);
    calls.clear();
    call_guest_v(gva::DestroyAllSceneModels, {});
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(calls.count(gva::SlotObjectRelease), 0u);
}

TEST_F(SceneModelList, TheReadCallbackLooksInTheCurrentDictionaryAndTheFlagTextureGoesOnFlagMaterials) {
    // Answering with the dictionary's address plus 1 shows which dictionary was searched.
    calls.fake(gva::EngTexDictFindTexture, 2, [](const GuestCall& c) { return c.word(0) + 1; });
    const GuestVa name = alloc(16);
    EXPECT_EQ(call_guest(gva::FindTextureInCurrentDict, {name, 0}), current + 1);
    EXPECT_EQ(calls.of(gva::EngTexDictFindTexture)[0].word(1), name);

    const GuestVa flag = material("FLAG1"), plain = material("GRASS"), bare = material("");
    // The materials are spread over two models, so the texture reaches all of its targets only if
    // every model of the group is visited.
    files["FILE2.DFF"] = group({model({flag, plain}), model({bare})});
    ASSERT_EQ(create(3, 2, 0), 1u);
    const GuestVa team = texture("TEAM");
    call_guest_v(gva::SetSceneModelFlagTexture, {3, team});
    EXPECT_EQ(load32(flag), team);
    EXPECT_NE(load32(plain), team);
    EXPECT_EQ(load32(bare), team);
    calls.clear();
    // Id 4 has no record, so no group is walked.
    call_guest_v(gva::SetSceneModelFlagTexture, {4, team});
    EXPECT_EQ(calls.count(gva::EngModelGroupForAllModels), 0u);
}
}  // namespace
