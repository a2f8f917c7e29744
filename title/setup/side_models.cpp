// The sides' member models: each pending member's group record bound to its three layer records
// (its own, or its owner's where it shares), its own copy of the side's skeleton template under a
// pair of nodes, the player record side x 11 + k set up over them by the match, its position
// block placed, left disabled, and a light callback that moves the player's light colour one
// step a drawing towards the set-up's colour. Each call pushes the calling routine's own entry as
// its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/world_names.h"
#include "title/math/math_names.h"
#include "title/setup/side_names.h"
#include "title/setup/skeleton_steps.h"

// Routines of families beside this one.
GUEST_EXTERN(WrapString, 0x161328)          // (destination, name): the loader's framing
GUEST_EXTERN(GetPlayer, 0x08AEC0)           // (index) -> the player record of 0..21, else 0
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)  // (record) -> record + 236
GUEST_EXTERN(SetUpSidePlayer, 0x0DD5CF)     // (node, skeleton, name, side, k) -> the player record or 0

// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)         // () -> the game state
GUEST_EXTERN(GetSetupId, 0x0EA5DA)           // () -> the current set-up, 0 for none
GUEST_EXTERN(GetDirectionalLight, 0x0F169A)  // () -> the scene's directional light
GUEST_EXTERN(SetupGetColour0C, 0x14FB50)     // (setup id) -> its colour A
GUEST_EXTERN(SetupGetColour1C, 0x14FB81)     // (setup id) -> its colour B
GUEST_EXTERN(SetupGetColour2C, 0x14FBB2)     // (setup id) -> its colour steps

namespace guest {
namespace {
using namespace side;

constexpr GuestVa kModelName = 0x2FBBD4, kSideDrawBase = 0x3B7AD0;
constexpr uint32_t kTwenty = 0x41A00000;  // 20.0
constexpr uint32_t kNameBytes = 256, kMatchState = 4;
// PlayerRecord: the second colour's switch and the light colour.
constexpr uint32_t kPlayerColourB = 756, kPlayerLight = 760;
}  // namespace
}  // namespace guest

// (side record, group, side) -> 1 when every pending member was made; the first member that cannot
// be ends the loop, the members made before it staying made.
GUEST_FUNCTION(CreateSideMemberModels, 0x156B76) {
    constexpr GuestVa self = gva::CreateSideMemberModels;
    frame_enter(kNameBytes);
    const GuestVa name = cpu.ebp - kNameBytes;
    bool failed = false;
    for (uint32_t k = 0; k < kMembers && !failed; ++k) {
        const GuestVa m = member_at(arg32(0), k);
        if (load32(m + kPending) == 0 || load32(m + kDone) != 0) continue;
        const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {arg32(1), k});
        if (member == 0) {
            failed = true;
            break;
        }
        const struct {
            uint32_t key, owner, index;
        } layers[] = {{kKey0, kOwner0, kLayer0}, {kKey1, kOwner1, kLayer1}, {kKey2, kOwner2, kLayer2}};
        for (uint32_t l = 0; l < 3; ++l) {
            const uint32_t index = load32(m + layers[l].key) != 0
                                       ? load32(m + layers[l].index)
                                       : load32(member_at(arg32(0), load32(m + layers[l].owner)) + layers[l].index);
            call_cdecl(*this, gva::EngGroupMemberAssignSet, self, {member, l, index});
        }
        const setup_steps::MemberNodes nodes =
            setup_steps::make_member_nodes(*this, self, member, load32(arg32(0) + kSkeletonTemplate));
        if (nodes.node_a == 0) {
            failed = true;
            break;
        }
        call_cdecl(*this, gva::WrapString, self, {name, kModelName});
        const GuestVa player = call_cdecl(*this, gva::SetUpSidePlayer, self, {nodes.node_b, nodes.skeleton, name, arg32(2), k});
        store32(m + kObject, player);
        if (player == 0) {
            failed = true;
            break;
        }
        const GuestVa p = call_cdecl(*this, gva::PlayerPositionAddr, self, {member});
        store32(p + 0, 0);
        store32(p + 4, 0);
        store32(p + 8, 0);
        store32(p + 12, kTwenty);
        call_cdecl(*this, gva::EngGroupSetEnabled, self, {member, 0});
        call_cdecl(*this, gva::EngObjSetWord20, self, {member, 1});
        call_cdecl(*this, gva::EngGroupMemberSetCallbacks, self, {member, gva::SideMemberLightCallback, 0, kSideDrawBase});
    }
    cpu.eax = failed ? 0 : 1;
    frame_leave();
    ret();
}

// (a, member index, object, base word) -> object: the light set to the player's colour after each
// of its first three components moved one step towards the set-up's colour (B when the player's
// switch is set), snapping to it within a step. Without a set-up the colour is set as it is, in
// game state 4 only.
GUEST_FUNCTION(SideMemberLightCallback, 0x156EC2) {
    constexpr GuestVa self = gva::SideMemberLightCallback;
    frame_enter(4);
    const GuestVa difference = cpu.ebp - 4;
    const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {arg32(1) + load32(arg32(3))});
    const GuestVa light = call_cdecl(*this, gva::GetDirectionalLight, self);
    const uint32_t setup = call_cdecl(*this, gva::GetSetupId, self);
    if (setup == 0) {
        if (call_cdecl(*this, gva::GetGameState, self) == kMatchState)
            call_cdecl(*this, gva::EngLightSetColor, self, {light, player + kPlayerLight});
    } else {
        const GuestVa step = call_cdecl(*this, gva::SetupGetColour2C, self, {setup});
        const GuestVa target = load32(player + kPlayerColourB) != 0 ? call_cdecl(*this, gva::SetupGetColour1C, self, {setup})
                                                                    : call_cdecl(*this, gva::SetupGetColour0C, self, {setup});
        for (uint32_t c = 0; c < 3; ++c) {
            const GuestVa current = player + kPlayerLight + 4 * c;
            fld_f32(target + 4 * c);
            fsub(loadf32(current));
            fstp_f32(difference);
            push32(load32(difference));
            call(gva::AbsF, self);
            pop_args(4);
            if (fcomp(loadf32(step + 4 * c)) & kBelow) {
                store32(current, load32(target + 4 * c));
                continue;
            }
            fld_f32(current);
            if (fcomp(loadf32(target + 4 * c)) & kAbove) {
                fld_f32(current);
                fsub(loadf32(step + 4 * c));
            } else {
                fld_f32(current);
                fadd(loadf32(step + 4 * c));
            }
            fstp_f32(current);
        }
        call_cdecl(*this, gva::EngLightSetColor, self, {light, player + kPlayerLight});
    }
    cpu.eax = arg32(2);
    frame_leave();
    ret();
}
