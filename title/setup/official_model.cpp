// The official's member: its three layer slots bound to the layers loaded for the present
// descriptions, a node carrying its own copy of the shared skeleton under a placement node, the
// extra player record cleared and set to its match-start values, and the record's animated model
// made from the official's model file on the same skeleton, with its two opening animations and its
// node placed. The member stays disabled until the scene load has run its first animation step. The
// shared template has served its purpose afterwards and goes, whatever happened. Each call pushes
// the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/group/group_names.h"
#include "title/setup/official_names.h"
#include "title/setup/skeleton_steps.h"

// Engine routines no engine header names.
GUEST_EXTERN(EngGroupMemberPositionBlock, 0x1727AD)  // (member) -> member + 236

// Routines of families beside this one.
GUEST_EXTERN(WrapString, 0x161328)                 // (destination, name): the loader's framing
GUEST_EXTERN(SetPlayerSecondChannel, 0x0DD449)     // (record, set)
GUEST_EXTERN(PlaceObjectNode, 0x0DD740)            // (record): its node from position and heading

namespace guest {
namespace {
using namespace official;

constexpr GuestVa kModelFileName = 0x2B7458;
constexpr uint32_t kRecordNode = 4, kRecordSkeleton = 144, kRecordModel = 148;
constexpr uint32_t kIdleAnim = 535, kIdleMask = 1, kSecondAnim = 541, kSecondMask = 2, kSecondSet = 1;
constexpr uint32_t kTwenty = 0x41A00000;  // 20.0
constexpr uint32_t kNameBytes = 256, kNoLayer = 0xFFFFFFFF;

// The layer a member slot binds: the description's layer when the description is present in this
// load, none otherwise (an absent description's word may hold a layer of an earlier group).
uint32_t bound_layer(GuestVa desc, uint32_t layer_word) {
    return load32(desc + kDescKey) != 0 ? load32(desc + layer_word) : kNoLayer;
}

// Member i of the group made; false where a part of it could not be.
bool make_member(Routine& rt, uint32_t i) {
    constexpr GuestVa self = gva::CreateExtraPlayerModel;
    const GuestVa name = cpu.ebp - kNameBytes;
    const GuestVa member = call_cdecl(rt, gva::EngGroupGetMember, self, {arg32(0), i});
    if (member == 0) return false;
    call_cdecl(rt, gva::EngGroupMemberAssignSet, self, {member, 0, bound_layer(kLayerDesc0, 36)});
    call_cdecl(rt, gva::EngGroupMemberAssignSet, self, {member, 1, bound_layer(kLayerDesc1, 32)});
    call_cdecl(rt, gva::EngGroupMemberAssignSet, self, {member, 2, bound_layer(kLayerDesc2, 28)});
    const setup_steps::MemberNodes nodes = setup_steps::make_member_nodes(rt, self, member, load32(kSharedSkeletonTemplate));
    if (nodes.node_a == 0) return false;
    const GuestVa skeleton = nodes.skeleton, node_b = nodes.node_b;
    const GuestVa r = kExtraPlayer + kRecordBytes * i;
    call_cdecl(rt, gva::CrtMemset, self, {r, 0, kRecordBytes});
    store32(r + kRecordNode, node_b);
    store32(r + kRecordSkeleton, skeleton);
    call_cdecl(rt, gva::InitExtraPlayer, self, {r, i});
    call_cdecl(rt, gva::WrapString, self, {name, kModelFileName});
    store32(r + kRecordModel, call_cdecl(rt, gva::ModelInstanceCreate, self, {name, skeleton}));
    if (load32(r + kRecordModel) == 0) return false;
    call_cdecl(rt, gva::ObjSetSub184, self, {load32(load32(r + kRecordModel)), r});
    call_cdecl(rt, gva::AnimPlay, self, {load32(load32(r + kRecordModel)), kIdleAnim, kIdleMask});
    call_cdecl(rt, gva::SetPlayerSecondChannel, self, {r, kSecondSet});
    call_cdecl(rt, gva::AnimPlay, self, {load32(load32(r + kRecordModel)), kSecondAnim, kSecondMask});
    call_cdecl(rt, gva::PlaceObjectNode, self, {r});
    const GuestVa p = call_cdecl(rt, gva::EngGroupMemberPositionBlock, self, {member});
    store32(p + 0, 0);
    store32(p + 4, 0);
    store32(p + 8, 0);
    store32(p + 12, kTwenty);
    call_cdecl(rt, gva::EngGroupSetEnabled, self, {member, 0});
    call_cdecl(rt, gva::EngObjSetWord20, self, {member, 1});
    call_cdecl(rt, gva::EngGroupMemberSetCallbacks, self, {member, gva::ReturnThirdArgCallback, 0, 0});
    return true;
}
}  // namespace
}  // namespace guest

// (group) -> 1 when its one member was made. Without a template (no layer was loaded) no member
// is made.
GUEST_FUNCTION(CreateExtraPlayerModel, 0x12D1C1) {
    constexpr GuestVa self = gva::CreateExtraPlayerModel;
    frame_enter(kNameBytes + 8);
    bool failed = load32(kSharedSkeletonTemplate) == 0;
    for (uint32_t i = 0; !failed && i < kExtraCount; ++i)
        if (!make_member(*this, i)) failed = true;
    if (load32(kSharedSkeletonTemplate) != 0) {
        call_cdecl(*this, gva::EngSkeletonDestroy, self, {load32(kSharedSkeletonTemplate)});
        store32(kSharedSkeletonTemplate, 0);
    }
    cpu.eax = failed ? 0 : 1;
    frame_leave();
    ret();
}

// (a, b, c) -> c.
GUEST_FUNCTION(ReturnThirdArgCallback, 0x12D5DF) {
    frame_enter();
    cpu.eax = arg32(2);
    frame_leave();
    ret();
}
