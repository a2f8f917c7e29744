// The sides' players each frame: the task's pass as a recorded call sequence, a member's animation
// step, the positions and the sides' render pass.
#include <bit>
#include <cstdint>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/animation/anim_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"
#include "title/text/match_helpers_names.h"

// Runs the per-frame routines for the two sides' players with the routines they call faked, and
// compares the recorded calls and the guest words they leave. The fixture fills in two sides with
// three players between them, and its fakes read the state and flags fields at every call, so a
// test switches the game's condition by assigning to these before the next call. The first test
// goes through the scheduler for two frames and the second calls the animation and position
// routines directly. The third repeats the render pass, whose frame counts stay in guest memory
// from one call to the next, so its steps depend on their order.
GUEST_EXTERN(SideIsValidSide, 0x15AB69)
GUEST_EXTERN(UpdateMarkers, 0x12AB2C)
GUEST_EXTERN(UpdateSideTracking, 0x088522)
GUEST_EXTERN(TestGameFlags, 0x098030)
GUEST_EXTERN(GetGameFlags, 0x098050)
GUEST_EXTERN(ChooseCameraShot, 0x0A1325)
GUEST_EXTERN(UpdatePlayerBodyPoints, 0x0AA290)
GUEST_EXTERN(SweepPlayerContacts, 0x0AA4FD)
GUEST_EXTERN(SweepExtraPlayerContacts, 0x0AA7C5)
GUEST_EXTERN(DrawPlayerGroundMark, 0x0CAD07)
GUEST_EXTERN(UpdatePlayerFrame, 0x0CB16A)
GUEST_EXTERN(StepPlayerBodyFrame, 0x0CB7ED)
GUEST_EXTERN(BuildPlayerDistanceTable, 0x0DD38E)
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(DrawRandomSpots, 0x071FB7)
GUEST_EXTERN(UnlockOverlaySurface, 0x07207B)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(AddSideMeter, 0x0E9D64)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(IsPointInGroundArea, 0x0F13C5)
GUEST_EXTERN(GetDirectionalLight, 0x0F169A)
GUEST_EXTERN(SetupGetColour0C, 0x14FB50)

namespace {
using namespace side;

// Only the values matter: the fakes compare these addresses or ignore them and read nothing behind
// them.
constexpr GuestVa kGroup0 = 0x00583000, kGroup1 = 0x00584000, kModel0 = 0x00585000, kModel11 = 0x00586000;

// Side 0 holds players 0 and 1, side 1 holds player 11. Player 1 is the odd one out, with no
// model, so each expected sequence also shows which steps pass over such a member.
class SideTask : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        clear_sides();
        store32(side_at(0), kGroup0);
        store32(side_at(1), kGroup1);
        store32(member_at(side_at(0), 0) + kObject, player(0));
        store32(member_at(side_at(0), 1) + kObject, player(1));
        store32(member_at(side_at(1), 0) + kObject, player(11));
        // The word at +148 is the player's model. Leaving it 0 for player 1 takes that player out
        // of the animation and model calls but not out of the others.
        store32(player(0) + 148, kModel0);
        store32(player(1) + 148, 0);
        store32(player(11) + 148, kModel11);
        log.fake(gva::GetGameState, [this](const CallLog::Call&) { return state; });
        log.fake(gva::GetGameFlags, [this](const CallLog::Call&) { return flags; });
        // Answers the masked bits, not 0 or 1: with flags 24, a question about 8 gets 8.
        log.fake(gva::TestGameFlags, [this](const CallLog::Call& c) { return flags & c.arg[0]; });
        log.fake(gva::EngGroupGetWord16, [](const CallLog::Call& c) { return c.arg[0] == kGroup0 ? 3u : 1u; });
        // These are recorded and not run, so a sequence shows the calls of the routine under test
        // and none that its callees would make.
        for (const GuestVa va : {gva::BuildPlayerDistanceTable, gva::UpdateSideTracking, gva::UpdatePlayerFrame,
                                 gva::SweepPlayerContacts, gva::SweepExtraPlayerContacts, gva::AnimControllerTick,
                                 gva::AnimControllerApply, gva::ModelUpdate, gva::StepPlayerBodyFrame, gva::RunObjectModel,
                                 gva::DrawRandomSpots, gva::DrawPlayerGroundMark, gva::UnlockOverlaySurface, gva::UpdateMarkers,
                                 gva::ChooseCameraShot, gva::UpdatePlayerBodyPoints})
            log.fake(va);
        // Ids 40 and 41 let the stat factor's arguments show which side was asked about.
        log.fake(gva::GetSideTeamId, [](const CallLog::Call& c) { return 40 + c.arg[0]; });
        log.fake(gva::AddSideMeter, [this](const CallLog::Call& c) {
            meters.push_back({c.arg[0], c.arg[1]});
            return 0u;
        });
    }
    // The calls of one pass, by name, without the accessors and the scheduler's own.
    std::vector<GuestVa> pass() const {
        std::vector<GuestVa> out;
        // The bound drops every logged address from 0x180000 up. Accessors such as GetGameState,
        // at 0x06F4E0, lie below it and have to be excluded by name.
        for (const GuestVa va : log.order())
            if (va < 0x180000 && va != gva::GetGameState && va != gva::GetGameFlags && va != gva::TestGameFlags && va != gva::EngGroupGetWord16 &&
                va != gva::GetSideTeamId)
                out.push_back(va);
        return out;
    }
    // The defaults are a state other than 4 and flag 8, which gives ground marks to side 0; flag
    // 16 gives them to side 1.
    uint32_t state = 2, flags = 8;
    // One entry for each call: the side, then the raw bits of the float it was given.
    std::vector<std::vector<uint32_t>> meters;
};

TEST_F(SideTask, OnePassOutsideGameStateFourRunsTheMatchStepsThenAnimationMotionDrawingAndMeters) {
    std::vector<std::vector<uint32_t>> factors;
    // The factor is returned on the x87 stack, hence a fake that pushes it with fld and returns by
    // itself. The word at esp is the return address, so the three arguments start at esp + 4.
    ScopedFake factor(gva::TeamStatFactor2, [&] {
        factors.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12)});
        fld(0.25);
        ret();
    });
    // Created once and still there for the second frame() below, so both passes come from the same
    // task.
    create_task(30, [] { task_call(gva::SideObjectsTask, {}); });
    frame();
    // Player 1 gets a StepPlayerBodyFrame but no RunObjectModel after it, which is why two body
    // steps stand side by side: the five calls are step and run for player 0, step for player 1,
    // step and run for player 11.
    const std::vector<GuestVa> expected = {
        gva::BuildPlayerDistanceTable, gva::UpdateSideTracking, gva::UpdatePlayerFrame, gva::UpdatePlayerFrame,
        gva::SweepPlayerContacts, gva::SweepExtraPlayerContacts,
        gva::AnimControllerTick, gva::AnimControllerApply, gva::ModelUpdate,   // player 0
        gva::AnimControllerTick, gva::AnimControllerApply, gva::ModelUpdate,   // player 11
        gva::StepPlayerBodyFrame, gva::RunObjectModel, gva::StepPlayerBodyFrame, gva::StepPlayerBodyFrame, gva::RunObjectModel,
        gva::DrawRandomSpots, gva::DrawPlayerGroundMark, gva::DrawPlayerGroundMark,  // side 0 only
        gva::UnlockOverlaySurface, gva::UpdateMarkers, gva::ChooseCameraShot, gva::AddSideMeter, gva::AddSideMeter};
    EXPECT_EQ(pass(), expected);
    EXPECT_EQ(log.calls_of(gva::UpdatePlayerFrame).at(1).arg[0], player(11));
    // The last two words are the bits of 0.05f and 0.005f, the base and scale handed to the factor
    // for teams 40 and 41.
    EXPECT_EQ(factors, (std::vector<std::vector<uint32_t>>{{40, 0x3D4CCCCD, 0x3BA3D70A}, {41, 0x3D4CCCCD, 0x3BA3D70A}}));
    EXPECT_EQ(meters, (std::vector<std::vector<uint32_t>>{{0, std::bit_cast<uint32_t>(0.25f)}, {1, std::bit_cast<uint32_t>(0.25f)}}));

    // Game state 4: no distances, sides, actions, sweeps or meters; the rest as before, each frame.
    log.clear();
    // Flag 16 in place of 8 moves the ground marks to side 1, whose only player is 11, so one mark
    // is expected instead of two.
    state = 4, flags = 16;
    frame();
    EXPECT_EQ(pass(), (std::vector<GuestVa>{gva::AnimControllerTick, gva::AnimControllerApply, gva::ModelUpdate,
                                            gva::AnimControllerTick, gva::AnimControllerApply, gva::ModelUpdate,
                                            gva::StepPlayerBodyFrame, gva::RunObjectModel, gva::StepPlayerBodyFrame,
                                            gva::StepPlayerBodyFrame, gva::RunObjectModel, gva::DrawRandomSpots,
                                            gva::DrawPlayerGroundMark, gva::UnlockOverlaySurface, gva::UpdateMarkers,
                                            gva::ChooseCameraShot}));
    EXPECT_EQ(log.calls_of(gva::DrawPlayerGroundMark).at(0).arg[0], player(11));
}

TEST_F(SideTask, AMembersAnimationStepAndThePositionsFollowTheModels) {
    // Object 0 returns before any call, accessors included, so the whole log is checked and not
    // just pass().
    call_guest(gva::SideObjectAnimate, {0});
    EXPECT_TRUE(log.calls().empty());
    call_guest(gva::SideObjectAnimate, {player(0)});
    // Here the model runs straight after its own animation, while the task's pass animates all
    // members first and runs the models later.
    EXPECT_EQ(pass(), (std::vector<GuestVa>{gva::AnimControllerTick, gva::AnimControllerApply, gva::ModelUpdate,
                                            gva::RunObjectModel, gva::UpdatePlayerBodyPoints}));
    log.clear();
    call_guest(gva::SideObjectAnimate, {player(1)});
    EXPECT_EQ(pass(), (std::vector<GuestVa>{gva::UpdatePlayerBodyPoints}));

    // Positions: part 0 of the model into the member's block, the region test into +756.
    const GuestVa members = place(252 * 3);
    log.fake(gva::SideIsValidSide, [](const CallLog::Call& c) { return c.arg[0] < 2 ? 1u : 0u; });
    // The group argument is ignored, so member k of both sides lands in the same 252-byte block.
    log.fake(gva::EngGroupGetMember, [&](const CallLog::Call& c) { return members + 252 * c.arg[1]; });
    // Part 0 is required. The three floats 1.5, 2.5 and 3.5 go to the caller's buffer, so +236
    // reads 1.5 and +244 reads 3.5.
    log.fake(gva::ModelGetBonePosition, [](const CallLog::Call& c) {
        EXPECT_EQ(c.arg[2], 0u);
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.arg[1] + 4 * i, 1.5f + static_cast<float>(i));
        return c.arg[1];
    });
    log.fake(gva::IsPointInGroundArea, [](const CallLog::Call& c) { return c.arg[0] == player(0) + 236 ? 7u : 9u; });
    // A marker in member 1's position, which must survive because player 1 has no model to take a
    // position from.
    store32(members + 252 + 236, 0xAB);
    call_guest(gva::SyncAllSidePositions, {});
    EXPECT_EQ(guest_load<float>(members + 236), 1.5f);
    EXPECT_EQ(guest_load<float>(members + 244), 3.5f);
    EXPECT_EQ(load32(members + 252 + 236), 0xABu);  // no model: left
    // The region answer is stored for player 1 too: the test on the ground area does not depend on
    // having a model.
    EXPECT_EQ(load32(player(0) + 756), 7u);
    EXPECT_EQ(load32(player(1) + 756), 9u);
    EXPECT_EQ(log.count(gva::ModelGetBonePosition), 2u);  // players 0 and 11
    log.clear();
    // Side 2 fails the validity fake and the second call has no group; neither may get as far as
    // reading a model's position.
    call_guest(gva::SyncSidePositions, {kGroup0, 2});
    call_guest(gva::SyncSidePositions, {0, 0});
    EXPECT_EQ(log.count(gva::ModelGetBonePosition), 0u);
}

TEST_F(SideTask, TheRenderPassDrawsTheSetUpSidesAndRefreshesTheirNodesOnceASecond) {
    const GuestVa light = place(16), colour = place(16);
    uint32_t setup = 0;
    log.fake(gva::SideIsValidSide, 1);
    log.fake(gva::EngGroupGetMember, 0);
    // Reports 0x33 as the old value of the state asked for. The pass must put it back: state 20 is
    // set to 1 first and to 0x33 last.
    log.fake(gva::EngGetRenderState, [](const CallLog::Call& c) {
        store32(c.arg[1], 0x33);
        return 1u;
    });
    log.fake(gva::EngSetRenderState);
    std::vector<uint32_t> bases;
    // The word at 0x3B7AD0 is overwritten for the second side, so it is sampled while each group
    // renders: 0 for side 0, 11 for side 1.
    log.fake(gva::EngGroupRender, [&](const CallLog::Call&) {
        bases.push_back(load32(0x3B7AD0));
        return 0u;
    });
    log.fake(gva::EngNodeMarkDirty);
    log.fake(gva::GetRefreshRate, 50);
    log.fake(gva::GetDirectionalLight, light);
    log.fake(gva::GetSetupId, [&](const CallLog::Call&) { return setup; });
    log.fake(gva::SetupGetColour0C, colour);
    log.fake(gva::EngLightSetColor);
    // Four node words from +8 on, the third left empty, so a refresh of side 0 marks three nodes.
    for (uint32_t n = 0; n < 4; ++n) store32(side_at(0) + 8 + 4 * n, n == 2 ? 0 : 0x5B0000 + n);

    // Flags 8 and 16 let side 0 and side 1 be drawn, and 0x10000000 allows drawing outside state
    // 4.
    flags = 8 | 16 | 0x10000000;
    call_guest(gva::RenderSidesPass, {});
    EXPECT_EQ(bases, (std::vector<uint32_t>{0, 11}));
    EXPECT_EQ(load32(0x3B7AD0), 11u);
    std::vector<std::vector<uint32_t>> states;
    for (const CallLog::Call& c : log.calls_of(gva::EngSetRenderState)) states.push_back({c.arg[0], c.arg[1]});
    EXPECT_EQ(states, (std::vector<std::vector<uint32_t>>{{20, 1}, {6, 1}, {8, 1}, {20, 0x33}}));
    EXPECT_EQ(log.count(gva::EngNodeMarkDirty), 3u);  // side 0's three nodes; side 1 has none
    EXPECT_EQ(log.count(gva::EngLightSetColor), 0u);

    // Frames 1..49 refresh nothing, frame 50 again; an undrawn frame restarts the count.
    setup = 5;
    flags = 8 | 0x10000000;
    unsigned marked_at_50 = 0;
    // The call above was frame 0 and already refreshed. With a refresh rate of 50 the next one is
    // due 50 calls later. Clearing the log each time keeps the counts to one call, and leaves
    // frame 50's calls for the light check below.
    for (int f = 1; f <= 50; ++f) {
        log.clear();
        call_guest(gva::RenderSidesPass, {});
        if (f < 50) EXPECT_EQ(log.count(gva::EngNodeMarkDirty), 0u) << f;
        else marked_at_50 = log.count(gva::EngNodeMarkDirty);
    }
    EXPECT_EQ(marked_at_50, 3u);
    EXPECT_EQ(log.calls_of(gva::EngLightSetColor).at(0).arg[1], colour);
    // Side 1's count, back at 0 because without flag 16 the side has not been drawn since the
    // first call.
    EXPECT_EQ(load32(0x3B7FF8 + 4), 0u);
    flags = 8;  // neither state 4 nor the draw flag
    bases.clear();
    call_guest(gva::RenderSidesPass, {});
    EXPECT_TRUE(bases.empty());
    EXPECT_EQ(load32(0x3B7FF8), 0u);
    // State 4 draws without the draw flag. The undrawn call before it set the count to 0, so the
    // nodes are refreshed at once and not 50 frames later.
    state = 4;
    log.clear();
    call_guest(gva::RenderSidesPass, {});
    EXPECT_EQ(bases, (std::vector<uint32_t>{0}));
    EXPECT_EQ(log.count(gva::EngNodeMarkDirty), 3u);
}
}  // namespace
