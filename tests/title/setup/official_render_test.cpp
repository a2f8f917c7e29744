// The official's animation step, drawing and member position.
#include <cstdint>
#include <set>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/animation/anim_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/engine/world/model_names.h"
#include "title/setup/official_names.h"

// Checks what happens to the official in each frame: drawing with its render state and items, the
// animation step, the task that chains logic, animation and pose, and the copy of the model's
// position into the group member. The engine calls are faked and logged, so the tests judge the
// order of calls, their arguments and a few words of guest memory. The scene counts as present
// when flag 32 is set and the group word is not zero; the steps that move the model also need the
// model word at offset 148 of the record. The fakes read fixture fields when called, so a test can
// change flags or situation between frames.
GUEST_EXTERN(EngGroupMemberPositionBlock, 0x1727AD)
GUEST_EXTERN(RunObjectModel, 0x0E07D0)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(TestGameFlags, 0x098030)
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(IsPointInGroundArea, 0x0F13C5)
GUEST_EXTERN(UpdatePlayerFrame, 0x0CB16A)
GUEST_EXTERN(StepPlayerBodyFrame, 0x0CB7ED)

namespace {
using namespace official;

// The group and model addresses serve as handles that the fakes pass around, while kMember is also
// written to and read back as memory.
constexpr GuestVa kGroup = 0x00571000, kMember = 0x00572000, kModel = 0x00573000;

class OfficialRender : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official_scene();
        store32(kExtraPlayerGroup, kGroup);
        log.fake(gva::GetGameState, [this](const CallLog::Call&) { return game_state; });
        log.fake(gva::TestGameFlags, [this](const CallLog::Call& c) { return flags & c.arg[0]; });
        // The old state value is returned through the pointer in the second argument. The 7
        // written here has to come back when the drawing code restores the state.
        log.fake(gva::EngGetRenderState, [](const CallLog::Call& c) {
            store32(c.arg[1], 7);
            return 1u;
        });
        for (const GuestVa va : {gva::EngSetRenderState, gva::SyncExtraPlayerMember, gva::EngGroupRender,
                                 gva::EngModelGroupRender, gva::EngNodeMarkDirty})
            log.fake(va);
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return situation; });
        log.fake(gva::GetRefreshRate, 50);
        // Four rig nodes and three item models get distinct non-zero handles. Item slots are 8
        // bytes apart, so the model for index 1 is 0x201 at offset 8.
        for (uint32_t k = 0; k < 4; ++k) store32(kDirectionRig + 4 * k, 0x100 + k);
        for (uint32_t k = 0; k < 3; ++k) store32(kShownItemSlots + 8 * k, 0x200 + k);
    }
    // Compares the count of group renders before and after the call, so it works over many frames
    // without clearing the log.
    bool drew() {
        const unsigned before = log.count(gva::EngGroupRender);
        call_guest_v(gva::RenderExtraPlayer, {});
        return log.count(gva::EngGroupRender) > before;
    }
    // The defaults describe a scene that is drawn: flag 32 for the loaded scene, 0x10000000 as the
    // draw flag, and a situation that shows no item.
    uint32_t game_state = 3, flags = 32 | 0x10000000, situation = 3;
};

TEST_F(OfficialRender, GameStateFourDrawsWhateverTheDrawFlagSays) {
    const struct {
        // State 4 draws without the 0x10000000 flag, but flag 32 is still required: the case {4,
        // 0x10000000} draws nothing. State 3 needs both flags.
        uint32_t state, flags;
        bool drawn;
    } cases[] = {{4, 32, true}, {4, 32 | 0x10000000, true}, {3, 32, false}, {3, 32 | 0x10000000, true},
                 {4, 0x10000000, false}, {0, 0, false}};
    for (const auto& c : cases) {
        game_state = c.state;
        flags = c.flags;
        // Starting from 5 tells the two outcomes apart: a drawn frame counts on to 6, a skipped
        // one sets the count back to 0.
        store32(kExtraPlayerFrameCount, 5);
        EXPECT_EQ(drew(), c.drawn) << c.state << " " << c.flags;
        EXPECT_EQ(load32(kExtraPlayerFrameCount), c.drawn ? 6u : 0u);
    }
    store32(kExtraPlayerGroup, 0);
    EXPECT_FALSE(drew());
}

TEST_F(OfficialRender, TheGroupIsDrawnUnderRenderStateOneAndTheStateRestored) {
    ASSERT_TRUE(drew());
    std::vector<GuestVa> order;
    for (const CallLog::Call& c : log.calls())
        if (c.va == gva::EngGetRenderState || c.va == gva::EngSetRenderState || c.va == gva::SyncExtraPlayerMember ||
            c.va == gva::EngGroupRender)
            order.push_back(c.va);
    // The old value must be read before it is overwritten, and the member must be synced before
    // the render that uses its position.
    EXPECT_EQ(order, (std::vector<GuestVa>{gva::EngGetRenderState, gva::EngSetRenderState, gva::SyncExtraPlayerMember,
                                           gva::EngGroupRender, gva::EngSetRenderState}));
    const std::vector<CallLog::Call> sets = log.calls_of(gva::EngSetRenderState);
    EXPECT_EQ(sets[0].arg[0], 20u);
    EXPECT_EQ(sets[0].arg[1], 1u);
    // The restore passes on the value the getter gave, 7, and not a fixed default.
    EXPECT_EQ(sets[1].arg[1], 7u);
    EXPECT_EQ(log.calls_of(gva::EngGroupRender)[0].arg[0], kGroup);
    EXPECT_EQ(log.calls_of(gva::SyncExtraPlayerMember)[0].arg[0], kGroup);
}

TEST_F(OfficialRender, ItemsOneAndTwoAreDrawnInTheRestartSituationsOnly) {
    const struct {
        uint32_t situation, index;
        // Both conditions must hold: the situation is 9 or 10 and the index is 1 or 2. Index 0 or
        // 3 in those situations draws nothing, nor does index 1 or 2 in situations 3 and 11.
        GuestVa drawn;
    } cases[] = {{9, 1, 0x201}, {10, 2, 0x202}, {9, 0, 0}, {10, 3, 0}, {3, 1, 0}, {11, 2, 0}};
    for (const auto& c : cases) {
        // The item calls are counted from an empty log, so a draw from the previous case cannot
        // pass for this one.
        log.clear();
        situation = c.situation;
        store32(kShownItemIndex, c.index);
        ASSERT_TRUE(drew());
        const std::vector<CallLog::Call> items = log.calls_of(gva::EngModelGroupRender);
        EXPECT_EQ(items.size(), c.drawn != 0 ? 1u : 0u) << c.situation << " " << c.index;
        if (!items.empty()) {
            EXPECT_EQ(items[0].arg[0], c.drawn);
        }
    }
    // An item slot without a model draws nothing.
    log.clear();
    situation = 9;
    store32(kShownItemIndex, 1);
    // This is the model word of slot 1, at 1 * 8; the situation and index would otherwise draw
    // 0x201.
    store32(kShownItemSlots + 8, 0);
    drew();
    EXPECT_EQ(log.count(gva::EngModelGroupRender), 0u);
}

TEST_F(OfficialRender, TheRigIsRefreshedOncePerSecondOfARun) {
    std::vector<unsigned> refreshed;
    for (unsigned frame = 0; frame < 120; ++frame) {
        const unsigned before = log.count(gva::EngNodeMarkDirty);
        drew();
        if (log.count(gva::EngNodeMarkDirty) > before) {
            // A refresh marks all four rig nodes in the same frame, so the calls come in fours.
            EXPECT_EQ(log.count(gva::EngNodeMarkDirty) - before, 4u);
            refreshed.push_back(frame);
        }
    }
    // With the refresh rate faked as 50, the nodes are marked when the frame count is a multiple
    // of 50, which includes the first frame of a run at count 0.
    EXPECT_EQ(refreshed, (std::vector<unsigned>{0, 50, 100}));
    // Not drawn once: the count starts again.
    flags = 32;
    // The count stands at 120 here. The skipped frame sets it to 0, so the next drawn frame
    // refreshes at once; going on from 120 would mark nothing until 150.
    drew();
    flags = 32 | 0x10000000;
    const unsigned before = log.count(gva::EngNodeMarkDirty);
    drew();
    EXPECT_EQ(log.count(gva::EngNodeMarkDirty) - before, 4u);
}

TEST_F(OfficialRender, TheAnimationStepRunsOnlyForARecordWithModel) {
    for (const GuestVa va : {gva::AnimControllerTick, gva::AnimControllerApply, gva::ModelUpdate, gva::RunObjectModel}) log.fake(va);
    // The record has no model yet, and the next call passes no record at all; neither may reach an
    // animation routine.
    call_guest_v(gva::AnimateExtraPlayer, {kExtraPlayer});
    call_guest_v(gva::AnimateExtraPlayer, {0});
    EXPECT_TRUE(log.calls().empty());
    store32(kExtraPlayer + 148, kModel);
    call_guest_v(gva::AnimateExtraPlayer, {kExtraPlayer});
    // The controller is ticked before it is applied, and the model is updated before the object
    // model runs, all on the same model handle.
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::AnimControllerTick, gva::AnimControllerApply, gva::ModelUpdate,
                                                 gva::RunObjectModel}));
    for (const CallLog::Call& c : log.calls()) EXPECT_EQ(c.arg[0], kModel);
}

class OfficialTask : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official_scene();
        store32(kExtraPlayerGroup, kGroup);
        // Counts the flag tests as well as answering them, so a test can see that the steps were
        // reached even when they did nothing more.
        log.fake(gva::TestGameFlags, [this](const CallLog::Call& c) {
            ++tests;
            return flags & c.arg[0];
        });
        for (const GuestVa va : {gva::UpdatePlayerFrame, gva::AnimControllerTick, gva::AnimControllerApply, gva::ModelUpdate,
                                 gva::StepPlayerBodyFrame, gva::RunObjectModel, gva::SetShownItemIndex, gva::EngMatrixTranslate,
                                 gva::EngNodeMarkDirty})
            log.fake(va);
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return situation; });
        // Part 10 alone has a matrix, so an item placed at another part would get 0 in the
        // product.
        log.fake(gva::ModelGetPartMatrix, [](const CallLog::Call& c) { return c.arg[1] == 10 ? 0x00574000u : 0u; });
        // The log keeps arguments but not what they point to, so the three axis words are copied
        // at the time of the call.
        log.fake(gva::EngMatrixRotate, [](const CallLog::Call& c) {
            rotations.push_back({c.arg[1], load32(c.arg[1]), load32(c.arg[1] + 4), load32(c.arg[1] + 8), c.arg[2], c.arg[3]});
            return c.arg[0];
        });
        log.fake(gva::EngMatrixMultiply, [](const CallLog::Call& c) { return c.arg[0]; });
        rotations.clear();
    }
    void start() {
        // Key 40 is also the key under which the scene load starts this task and the release kills
        // it.
        create_task(40, [] { task_call(gva::ExtraPlayerTask, {}); });
    }
    uint32_t flags = 32;
    uint32_t situation = 3;
    unsigned tests = 0;
    // Static because the lambda that fills it captures nothing; it outlives a single test, so
    // SetUp has to clear it.
    static inline std::vector<std::vector<uint32_t>> rotations;
};

TEST_F(OfficialTask, OnePassRunsLogicAnimationAndPoseAndPlacesTheItemsAtTheHand) {
    store32(kExtraPlayer + 148, kModel);
    const GuestVa node = 0x00575000;
    // Each slot holds the item at +0 and its node at +4. These are the nodes of slots 0 and 2;
    // slot 1 stays empty and must be passed over.
    store32(kShownItemSlots + 4, node);
    store32(kShownItemSlots + 20, node + 0x100);
    start();
    frame();

    // One flag test for each of the three steps: logic, animation and pose.
    EXPECT_EQ(tests, 3u);
    // The steps of the pass (the scheduler's own calls of the wait left out).
    const std::set<GuestVa> pass = {gva::UpdatePlayerFrame, gva::AnimControllerTick, gva::AnimControllerApply, gva::ModelUpdate,
                                    gva::StepPlayerBodyFrame, gva::RunObjectModel, gva::GetMatchSituation, gva::SetShownItemIndex,
                                    gva::EngMatrixRotate, gva::EngMatrixTranslate, gva::EngMatrixMultiply, gva::EngNodeMarkDirty};
    std::vector<GuestVa> steps;
    for (const CallLog::Call& c : log.calls())
        if (pass.count(c.va) != 0) steps.push_back(c.va);
    // Each item takes two rotations and a translation to build its local matrix, then the product
    // with the hand matrix, and its node is marked dirty last.
    const std::vector<GuestVa> item = {gva::EngMatrixRotate, gva::EngMatrixRotate, gva::EngMatrixTranslate, gva::EngMatrixMultiply,
                                       gva::EngNodeMarkDirty};
    std::vector<GuestVa> want = {gva::UpdatePlayerFrame, gva::AnimControllerTick, gva::AnimControllerApply, gva::ModelUpdate,
                                 gva::StepPlayerBodyFrame, gva::RunObjectModel, gva::GetMatchSituation, gva::SetShownItemIndex};
    want.insert(want.end(), item.begin(), item.end());
    want.insert(want.end(), item.begin(), item.end());
    EXPECT_EQ(steps, want);
    EXPECT_EQ(log.calls_of(gva::UpdatePlayerFrame)[0].arg[0], kExtraPlayer);
    // Situation 3 is no restart, so the pass puts the shown item index back to 0.
    EXPECT_EQ(log.calls_of(gva::SetShownItemIndex)[0].arg[0], 0u);
    ASSERT_EQ(rotations.size(), 4u);
    // The first element is compared with itself, which leaves the address of the axis out of the
    // check.
    EXPECT_EQ(rotations[0], (std::vector<uint32_t>{rotations[0][0], 0x3F800000, 0, 0, 0x43158000, 0}));  // 149.5 about x
    EXPECT_EQ(rotations[1], (std::vector<uint32_t>{rotations[1][0], 0, 0x3F800000, 0, 0xC1A40000, 2}));  // -20.5 about y
    const CallLog::Call move = log.calls_of(gva::EngMatrixTranslate)[0];
    EXPECT_EQ(guest_load<float>(move.arg[1] + 0), -4.5f);
    EXPECT_EQ(guest_load<float>(move.arg[1] + 4), -2.0f);
    EXPECT_EQ(guest_load<float>(move.arg[1] + 8), -1.5f);
    EXPECT_EQ(move.arg[2], 2u);
    const CallLog::Call product = log.calls_of(gva::EngMatrixMultiply)[0];
    // The product goes to offset 16 of the item's node, with the item's own matrix on the left and
    // the hand matrix on the right.
    EXPECT_EQ(product.arg[0], node + 16);
    EXPECT_EQ(product.arg[1], log.calls_of(gva::EngMatrixRotate)[0].arg[0]);
    EXPECT_EQ(product.arg[2], 0x00574000u);
    EXPECT_EQ(log.calls_of(gva::EngMatrixMultiply)[1].arg[0], node + 0x100 + 16);

    // The next frame runs one more pass; in a restart situation the item index stays.
    log.clear();
    situation = 9;
    frame();
    EXPECT_EQ(log.count(gva::UpdatePlayerFrame), 1u);
    EXPECT_EQ(log.count(gva::SetShownItemIndex), 0u);
}

TEST_F(OfficialTask, NoStepWithoutTheSceneOrTheModel) {
    start();
    frame();  // no model
    // The three flag tests still happen without a model, so the missing model is what stops the
    // work.
    EXPECT_EQ(tests, 3u);
    EXPECT_EQ(log.count(gva::UpdatePlayerFrame) + log.count(gva::AnimControllerTick) + log.count(gva::StepPlayerBodyFrame), 0u);
    store32(kExtraPlayer + 148, kModel);
    flags = 0;
    frame();
    EXPECT_EQ(log.count(gva::UpdatePlayerFrame) + log.count(gva::AnimControllerTick) + log.count(gva::StepPlayerBodyFrame), 0u);
    flags = 32;
    store32(kExtraPlayerGroup, 0);
    frame();
    EXPECT_EQ(log.count(gva::UpdatePlayerFrame), 0u);
    // Putting the group back is enough for the next frame to work, so the task has kept running
    // through the idle frames. The log was not cleared, so this 1 covers the whole test.
    store32(kExtraPlayerGroup, kGroup);
    frame();
    EXPECT_EQ(log.count(gva::UpdatePlayerFrame), 1u);
}

class OfficialMemberSync : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official_scene();
        store32(kExtraPlayerGroup, kGroup);
    }
};

TEST_F(OfficialMemberSync, TheMemberTakesPartZerosPositionAndTheRecordItsAreaWord) {
    log.fake(gva::EngGroupGetMember, kMember);
    // Answers an address inside the member, so the position written through it can be read back at
    // kMember + 236.
    log.fake(gva::EngGroupMemberPositionBlock, [](const CallLog::Call& c) { return c.arg[0] + 236; });
    log.fake(gva::ModelGetBonePosition, [](const CallLog::Call& c) {
        guest_store<float>(c.arg[1] + 0, 1.5f), guest_store<float>(c.arg[1] + 4, 2.5f), guest_store<float>(c.arg[1] + 8, 3.5f);
        return 0u;
    });
    log.fake(gva::IsPointInGroundArea, 1);
    // The marker shows whether the position words were written at all, which a zero could not.
    for (const uint32_t off : {236u, 240u, 244u}) store32(kMember + off, 0x77);

    // Without a model the block stays; the area word is written.
    call_guest_v(gva::SyncExtraPlayerMember, {kGroup});
    for (const uint32_t off : {236u, 240u, 244u}) EXPECT_EQ(load32(kMember + off), 0x77u) << off;
    EXPECT_EQ(load32(kExtraPlayer + 756), 1u);
    // The area is looked up from the record's own position at offset 236, not from the member's,
    // so it works without a model.
    EXPECT_EQ(log.calls_of(gva::IsPointInGroundArea)[0].arg[0], kExtraPlayer + 236);

    store32(kExtraPlayer + 148, kModel);
    call_guest_v(gva::SyncExtraPlayerMember, {kGroup});
    EXPECT_EQ(log.calls_of(gva::ModelGetBonePosition)[0].arg[0], kModel);
    EXPECT_EQ(log.calls_of(gva::ModelGetBonePosition)[0].arg[2], 0u);
    EXPECT_EQ(guest_load<float>(kMember + 236), 1.5f);
    EXPECT_EQ(guest_load<float>(kMember + 244), 3.5f);
    EXPECT_EQ(log.calls_of(gva::EngGroupGetMember)[0].arg[0], kGroup);

    log.clear();
    // A null group ends the call before the member is fetched.
    call_guest_v(gva::SyncExtraPlayerMember, {0});
    EXPECT_TRUE(log.calls().empty());
}
}  // namespace
