// The sides' member models and the member light that follows the set-up's colours.
#include <cstdint>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/side_names.h"

// Checks how the pending members of a side become models: CreateSideMemberModels runs against
// faked node, skeleton and group routines, and the log shows which layers, player and callback a
// member got. The fixture hands out fresh blocks as nodes and can refuse a chosen one. The last
// test runs the light callback alone and follows a player's colour as it nears the set-up's. The
// externs give the guest addresses of routines that are faked here.
GUEST_EXTERN(EngObjectSetSkeleton, 0x19E5CE)
GUEST_EXTERN(EngSkeletonSetInterpScheme, 0x19E687)
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(WrapString, 0x161328)
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)
GUEST_EXTERN(SetUpSidePlayer, 0x0DD5CF)
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(GetDirectionalLight, 0x0F169A)
GUEST_EXTERN(SetupGetColour0C, 0x14FB50)
GUEST_EXTERN(SetupGetColour1C, 0x14FB81)
GUEST_EXTERN(SetupGetColour2C, 0x14FBB2)

namespace {
using namespace side;

// Reads argument n, counted from 0, of the guest call in progress. The word at esp is the return
// address, so the arguments start at esp + 4. This holds only inside a fake, while esp still
// stands at the call's entry.
uint32_t stack_arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

class SideModels : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_sides();
        store32(side_at(1) + kSkeletonTemplate, place(16));
        log.fake(gva::EngSkeletonCreateCopy, [this](const CallLog::Call&) { return place(16); });
        log.fake(gva::EngNodeCreate, [this](const CallLog::Call&) {
            // Creations are counted from 1, so fail_node 2 refuses the second node and the default
            // 0 refuses none.
            ++creates;
            return creates == fail_node ? 0u : place(16);
        });
        for (const GuestVa va : {gva::EngSkeletonSetInterpScheme, gva::EngNodeAddChild, gva::EngObjectSetSkeleton,
                                 gva::EngGroupMemberSetNode, gva::EngGroupMemberAssignSet, gva::EngGroupSetEnabled,
                                 gva::EngObjSetWord20, gva::EngGroupMemberSetCallbacks, gva::EngNodeDestroy,
                                 gva::EngSkeletonDestroy, gva::WrapString})
            log.fake(va);
        // The position lies inside the object itself, so what the code writes there can be read
        // back at offsets 236 to 248.
        log.fake(gva::PlayerPositionAddr, [](const CallLog::Call& c) { return c.arg[0] + 236; });
        // The match's player set-up: record side x 11 + k of the 22.
        log.fake(gva::SetUpSidePlayer, [](const CallLog::Call&) {
            const uint32_t index = 11 * stack_arg(3) + stack_arg(4);
            // Side 1 member 2 gives 11 + 2 = 13. Side 1 member 11 gives 22, past the last player,
            // and gets 0.
            return index < setup_test::kPlayerCount ? player(index) : 0u;
        });
    }
    // Layer 0 stores record indexes 0, 1 and 2. A member with key 0 takes its owner's indexes
    // instead, so its own values, -1, 0 and 1 for layer -1, would show up as wrong if they were
    // used.
    void pending(GuestVa rec, uint32_t k, uint32_t key, uint32_t owner, int32_t layer) {
        const GuestVa m = member_at(rec, k);
        store32(m + kPending, 1);
        for (const uint32_t w : {kKey0, kKey1, kKey2}) store32(m + w, key);
        for (const uint32_t w : {kOwner0, kOwner1, kOwner2}) store32(m + w, owner);
        store32(m + kLayer0, static_cast<uint32_t>(layer));
        store32(m + kLayer1, static_cast<uint32_t>(layer + 1));
        store32(m + kLayer2, static_cast<uint32_t>(layer + 2));
    }
    uint32_t creates = 0, fail_node = 0;
};

TEST_F(SideModels, EachPendingMemberIsBoundToItsLayersAPlayerAndTheLightCallback) {
    const GuestVa rec = side_at(1), g = group(18, 9);
    pending(rec, 2, 5, 2, 0);
    pending(rec, 3, 0, 2, -1);  // shares member 2's three layers
    pending(rec, 4, 6, 4, 3);
    store32(member_at(rec, 4) + kDone, 1);
    EXPECT_EQ(call_guest(gva::CreateSideMemberModels, {rec, g, 1}), 1u);

    std::vector<std::vector<uint32_t>> binds;
    for (const CallLog::Call& c : log.calls_of(gva::EngGroupMemberAssignSet)) binds.push_back({c.arg[0], c.arg[1], c.arg[2]});
    const GuestVa m2 = group_member(g, 2), m3 = group_member(g, 3);
    // Each triple is group member, layer and record index. Member 3 gets records 0 to 2 from its
    // owner, not its own -1, 0 and 1, and the done member 4 is absent.
    EXPECT_EQ(binds, (std::vector<std::vector<uint32_t>>{{m2, 0, 0}, {m2, 1, 1}, {m2, 2, 2}, {m3, 0, 0}, {m3, 1, 1}, {m3, 2, 2}}));
    EXPECT_EQ(load32(member_at(rec, 2) + kObject), player(13));
    EXPECT_EQ(load32(member_at(rec, 3) + kObject), player(14));
    EXPECT_EQ(load32(member_at(rec, 4) + kObject), 0u);
    for (const GuestVa m : {m2, m3}) {
        EXPECT_EQ((std::vector<uint32_t>{load32(m + 236), load32(m + 240), load32(m + 244), load32(m + 248)}),
                  (std::vector<uint32_t>{0, 0, 0, 0x41A00000}));
    }
    for (const CallLog::Call& c : log.calls_of(gva::EngGroupSetEnabled)) EXPECT_EQ(c.arg[1], 0u);
    for (const CallLog::Call& c : log.calls_of(gva::EngObjSetWord20)) EXPECT_EQ(c.arg[1], 1u);
    ASSERT_EQ(log.count(gva::EngGroupMemberSetCallbacks), 2u);
    const CallLog::Call cb = log.calls_of(gva::EngGroupMemberSetCallbacks)[1];
    EXPECT_EQ((std::vector<uint32_t>{cb.arg[0], cb.arg[1], cb.arg[2], cb.arg[3]}),
              (std::vector<uint32_t>{m3, gva::SideMemberLightCallback, 0, 0x3B7AD0}));
    // The skeleton copy of the side's template hangs on node A under node B, node B goes to the player.
    EXPECT_EQ(log.calls_of(gva::EngSkeletonCreateCopy).at(0).arg[0], load32(rec + kSkeletonTemplate));
    const CallLog::Call add = log.calls_of(gva::EngNodeAddChild).at(0);
    // The node fake places a new block for each node, so equal addresses prove the links: the
    // child goes to the group member and its parent to the player.
    EXPECT_EQ(log.calls_of(gva::EngGroupMemberSetNode).at(0).arg[1], add.arg[1]);
    EXPECT_EQ(log.calls_of(gva::SetUpSidePlayer).at(0).arg[0], add.arg[0]);
}

TEST_F(SideModels, AMemberWithoutPlayerGroupRecordOrNodeEndsTheLoop) {
    // Side 1 member 11 would be player 22: none.
    const GuestVa rec = side_at(1);
    pending(rec, 11, 5, 11, 0);
    pending(rec, 12, 5, 12, 0);
    EXPECT_EQ(call_guest(gva::CreateSideMemberModels, {rec, group(18, 3), 1}), 0u);
    // Member 12 is pending too, so a loop that went on after member 11 would have asked for a
    // second player.
    EXPECT_EQ(log.count(gva::SetUpSidePlayer), 1u);
    EXPECT_EQ(log.count(gva::EngGroupMemberSetCallbacks), 0u);

    // The second node refused: the copy and the first node go, nothing is bound to a player.
    log.clear();
    // The counter must restart because the first half already created nodes; otherwise the second
    // node of this call would not be number 2.
    creates = 0, fail_node = 2;
    const GuestVa rec0 = side_at(0);
    pending(rec0, 0, 5, 0, 0);
    EXPECT_EQ(call_guest(gva::CreateSideMemberModels, {rec0, group(18, 3), 0}), 0u);
    EXPECT_EQ(log.count(gva::EngNodeDestroy), 1u);
    EXPECT_EQ(log.count(gva::EngSkeletonDestroy), 1u);
    EXPECT_EQ(log.count(gva::SetUpSidePlayer), 0u);
}

// Each channel moves by its own step: 0.2 rises by 0.25 to 0.45, and 0.3 falls by 0.05 to 0.25. On
// the next call 0.45 is only 0.05 short of 0.5, less than its step, so it lands on 0.5 instead of
// passing it.
TEST_F(SideModels, TheLightMovesAStepTowardsTheSetUpsColourAndSnapsWithinAStep) {
    const GuestVa light = place(16), colour_a = place(16), colour_b = place(16), steps = place(16);
    const float a[] = {0.5f, 0.1f, 0.3f}, b[] = {1.0f, 1.0f, 1.0f}, s[] = {0.25f, 0.05f, 0.5f};
    for (uint32_t c = 0; c < 3; ++c) {
        guest_store<float>(colour_a + 4 * c, a[c]);
        guest_store<float>(colour_b + 4 * c, b[c]);
        guest_store<float>(steps + 4 * c, s[c]);
    }
    uint32_t setup = 7, state = 2;
    log.fake(gva::GetDirectionalLight, light);
    log.fake(gva::GetSetupId, [&](const CallLog::Call&) { return setup; });
    log.fake(gva::GetGameState, [&](const CallLog::Call&) { return state; });
    log.fake(gva::SetupGetColour0C, colour_a);
    log.fake(gva::SetupGetColour1C, colour_b);
    log.fake(gva::SetupGetColour2C, steps);
    log.fake(gva::EngLightSetColor);
    const GuestVa base = place(4);
    // The callback adds its second argument to the word its fourth points at: 11 + 2 is player 13.
    store32(base, 11);
    const GuestVa p = player(13);
    const float start[] = {0.2f, 0.3f, 0.3f};
    for (uint32_t c = 0; c < 3; ++c) guest_store<float>(p + 760 + 4 * c, start[c]);
    const auto colour = [&] {
        return std::vector<float>{guest_load<float>(p + 760), guest_load<float>(p + 764), guest_load<float>(p + 768)};
    };

    EXPECT_EQ(call_guest(gva::SideMemberLightCallback, {0, 2, 0xB0B, base}), 0xB0Bu);
    EXPECT_EQ(colour(), (std::vector<float>{0.45f, 0.25f, 0.3f}));
    EXPECT_EQ(log.calls_of(gva::EngLightSetColor).at(0).arg[1], p + 760);
    call_guest(gva::SideMemberLightCallback, {0, 2, 0xB0B, base});
    EXPECT_EQ(colour(), (std::vector<float>{0.5f, 0.2f, 0.3f}));
    // Colour B when the player's switch is set.
    store32(p + 756, 1);
    call_guest(gva::SideMemberLightCallback, {0, 2, 0xB0B, base});
    EXPECT_EQ(colour(), (std::vector<float>{0.75f, 0.25f, 0.8f}));

    // Without a set-up the light takes the player's colour in game state 4 only.
    setup = 0;
    log.clear();
    call_guest(gva::SideMemberLightCallback, {0, 2, 0xB0B, base});
    EXPECT_EQ(log.count(gva::EngLightSetColor), 0u);
    state = 4;
    EXPECT_EQ(call_guest(gva::SideMemberLightCallback, {0, 2, 0xB0B, base}), 0xB0Bu);
    EXPECT_EQ(log.count(gva::EngLightSetColor), 1u);
    // The colour stays where the last step left it; without a set-up it is handed to the light but
    // not moved.
    EXPECT_EQ(colour(), (std::vector<float>{0.75f, 0.25f, 0.8f}));
}
}  // namespace
