// The match scene's ball and shadow: the set-up loads the ball's model group (its materials given
// the one texture of the ball's own dictionary, kept in object slot 10) and the shadow's (every
// vertex colour three zero bytes and a fourth from the match set-up), hangs each under a new node,
// places the ball, brings the nodes up to date and starts the ball task; game flags 2 and 4 say
// which group stands. The tear-down releases what its mask names, and the dictionary and the task
// once neither group stands; the set-up uses it to undo a half-finished load. Each call inside a
// routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"

GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)

// Routines of families beside and above this one.
GUEST_EXTERN(GetTitleWorld, 0x1629B0)
GUEST_EXTERN(LoadStreamObject, 0x16145D)
GUEST_EXTERN(SlotObjectLoad, 0x15B629)
GUEST_EXTERN(SlotObjectFindChild, 0x15B702)
GUEST_EXTERN(SlotObjectRelease, 0x15B751)
GUEST_EXTERN(SetupGetScaled44, 0x14FABD)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(ClearGameFlags, 0x0E9F98)
GUEST_EXTERN(TaskCreate, 0x12BBDA)
GUEST_EXTERN(TaskExists, 0x12C035)
GUEST_EXTERN(TaskKillByKey, 0x12BDA6)

using namespace match_block;

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8, kShadowAlpha = 0x2313B0;
// The scene entries: 12 bytes each (the ball group's stream name, the dictionary's, the ball
// texture's name), entries 1 to 5; the shadow group's stream name; the ball task's first word.
constexpr GuestVa kSceneEntries = 0x264C40, kShadowName = 0x264C9C, kTaskOwner = 0x264E20;
constexpr uint32_t kEntryBytes = 12, kFirstEntry = 1, kLastEntry = 5;
constexpr uint32_t kBallSlot = 10, kStreamKind = 2, kBallTaskKey = 0x1F;
constexpr uint32_t kBallFlag = 2, kShadowFlag = 4;
// Model +24 its geometry; geometry +8 its flags (0x100: vertex colours; 0x20 cleared for the two
// groups), +0x14 the vertex count, +0x30 the colour array; a group's own node at +4.
constexpr uint32_t kModelGeometry = 24, kGeometryFlags = 8, kVertexCount = 0x14, kColours = 0x30, kGroupNode = 4;
constexpr uint32_t kVertexColours = 0x100, kClearedFlag = 0x20, kLockColours = 8;

GuestVa entry_at(uint32_t entry) { return kSceneEntries + kEntryBytes * entry; }

// A group loaded from the stream named by the word at `name`, hung under a new node: the group
// and node words set; answers whether both stand (a group without its own node does not).
bool load_group(Routine& rt, GuestVa group_word, GuestVa node_word, GuestVa name, GuestVa self) {
    store32(group_word, call_cdecl(rt, gva::LoadStreamObject, self, {kStreamKind, load32(name)}));
    if (load32(group_word) == 0) return false;
    store32(node_word, call_cdecl(rt, gva::EngNodeCreate, self));
    if (load32(node_word) == 0 || load32(load32(group_word) + kGroupNode) == 0) return false;
    call_cdecl(rt, gva::EngNodeAddChild, self, {load32(node_word), load32(load32(group_word) + kGroupNode)});
    return true;
}

// The group and its node released: the group's node taken off the scene node, the group
// destroyed, then the scene node destroyed; both words 0.
void release_group(Routine& rt, uint32_t flag, GuestVa group_word, GuestVa node_word, GuestVa self) {
    call_cdecl(rt, gva::ClearGameFlags, self, {flag});
    if (load32(group_word) != 0) {
        if (load32(load32(group_word) + kGroupNode) != 0 && load32(node_word) != 0)
            call_cdecl(rt, gva::EngNodeRemoveChild, self, {load32(load32(group_word) + kGroupNode)});
        call_cdecl(rt, gva::EngModelGroupDestroy, self, {load32(group_word)});
        store32(group_word, 0);
    }
    if (load32(node_word) != 0) {
        call_cdecl(rt, gva::EngNodeDestroy, self, {load32(node_word)});
        store32(node_word, 0);
    }
}
}  // namespace
}  // namespace guest

// (entry) -> eax: 1 for the entries 1 to 5 (signed), else 0.
GUEST_FUNCTION(IsMatchSceneIndexValid, 0x094F42) {
    frame_enter();
    const int32_t entry = static_cast<int32_t>(arg32(0));
    cpu.eax = entry >= static_cast<int32_t>(guest::kFirstEntry) && entry <= static_cast<int32_t>(guest::kLastEntry) ? 1 : 0;
    frame_leave();
    ret();
}

// (entry, set-up id) -> eax: 1 when both groups stand. No title world or an entry outside 1..5
// loads nothing and runs both tear-downs. A group whose flag is already set is not loaded again,
// and the tear-down of its flag releases what stands of it.
GUEST_FUNCTION(LoadMatchModels, 0x094D1D) {
    using namespace guest;
    constexpr GuestVa self = gva::LoadMatchModels;
    frame_enter(16);
    const GuestVa ok1 = cpu.ebp - 4, ok2 = cpu.ebp - 8, saved = cpu.ebp - 12, s = cpu.ebp - 16;
    store32(ok1, 0);
    store32(ok2, 0);
    if (call_cdecl(*this, gva::GetTitleWorld, self) != 0 &&
        call_cdecl(*this, gva::IsMatchSceneIndexValid, self, {arg32(0)}) != 0) {
        store32(saved, call_cdecl(*this, gva::EngTexDictGetCurrent, self));
        const GuestVa dict = call_cdecl(*this, gva::SlotObjectLoad, self, {kBallSlot, kStreamKind, load32(entry_at(arg32(0)) + 4)});
        if (dict != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {dict});
        if (call_cdecl(*this, gva::TestGameFlags, self, {kBallFlag}) == 0) {
            if (load_group(*this, kModelGroup1, kBallNode, entry_at(arg32(0)), self)) store32(ok1, 1);
            if (load32(kModelGroup1) != 0)
                call_cdecl(*this, gva::EngModelGroupForAllModels, self,
                           {load32(kModelGroup1), gva::PrepareBallModel, arg_addr(0)});
        }
        if (call_cdecl(*this, gva::TestGameFlags, self, {kShadowFlag}) == 0) {
            if (load_group(*this, kModelGroup2, kShadowNode, kShadowName, self)) store32(ok2, 1);
            if (load32(kModelGroup2) != 0) {
                call_cdecl(*this, gva::SetupGetScaled44, self, {arg32(1)});
                fstp_f32(s);
                call_cdecl(*this, gva::EngModelGroupForAllModels, self, {load32(kModelGroup2), gva::TintShadowModel, s});
            }
        }
        call_cdecl(*this, gva::EngTexDictSetCurrent, self, {load32(saved)});
        call_cdecl(*this, gva::ResetMatchStateForKickOff, self);
        call_cdecl(*this, gva::UpdateBallSceneNodes, self);
        if (call_cdecl(*this, gva::TaskExists, self, {kBallTaskKey}) == 0)
            call_cdecl(*this, gva::TaskCreate, self, {kTaskOwner, kBallTaskKey, 0, gva::RunBallTask, 0});
    }
    if (load32(ok1) == 1)
        call_cdecl(*this, gva::SetGameFlags, self, {kBallFlag});
    else
        call_cdecl(*this, gva::ReleaseMatchModels, self, {kBallFlag});
    if (load32(ok2) == 1)
        call_cdecl(*this, gva::SetGameFlags, self, {kShadowFlag});
    else
        call_cdecl(*this, gva::ReleaseMatchModels, self, {kShadowFlag});
    cpu.eax = load32(ok1) == 1 && load32(ok2) == 1 ? 1 : 0;
    frame_leave();
    ret();
}

// (model, data = the address of the entry word) -> eax = model: the geometry loses flag 0x20 and
// its materials take the ball's texture.
GUEST_FUNCTION(PrepareBallModel, 0x094F69) {
    using namespace guest;
    frame_enter();
    const GuestVa geometry = load32(arg32(0) + kModelGeometry);
    if (geometry != 0) {
        store32(geometry + kGeometryFlags, load32(geometry + kGeometryFlags) & ~kClearedFlag);
        call_cdecl(*this, gva::EngGeometryForAllMaterials, gva::PrepareBallModel,
                   {geometry, gva::ReplaceBallMaterialTexture, arg32(1)});
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (material, data = the address of the entry word) -> eax = material: a textured material takes
// the dictionary's texture of the entry's name when the dictionary has it; an untextured one stays
// so.
GUEST_FUNCTION(ReplaceBallMaterialTexture, 0x094FB5) {
    using namespace guest;
    constexpr GuestVa self = gva::ReplaceBallMaterialTexture;
    frame_enter();
    const uint32_t entry = load32(arg32(1));
    if (call_cdecl(*this, gva::IsMatchSceneIndexValid, self, {entry}) != 0 && load32(arg32(0)) != 0) {
        const GuestVa texture = call_cdecl(*this, gva::SlotObjectFindChild, self, {kBallSlot, load32(entry_at(entry) + 8)});
        if (texture != 0) call_cdecl(*this, gva::EngMaterialSetTexture, self, {arg32(0), texture});
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (model, data = the address of a float s) -> eax = model: with t = one - s in [0, one], every
// vertex colour becomes the bytes 0, 0, 0, trunc(c - c t) (its low byte), under the geometry's
// lock; a geometry with vertex colours loses flag 0x20. s outside [0, one] changes nothing.
GUEST_FUNCTION(TintShadowModel, 0x095018) {
    using namespace guest;
    constexpr GuestVa self = gva::TintShadowModel;
    frame_enter(8);
    const GuestVa t = cpu.ebp - 4, colour = cpu.ebp - 8;
    fld_f32(kOne);
    fsub(loadf32(arg32(1)));
    fstp_f32(t);
    fld_f32(t);
    bool in_range = (fcomp(K(kZero)) & (kAbove | kEqual)) != 0;
    if (in_range) {
        fld_f32(t);
        in_range = (fcomp(K(kOne)) & (kBelow | kEqual)) != 0;
    }
    if (in_range) {
        fld_f32(kShadowAlpha);
        fld_f32(kShadowAlpha);
        fmul(loadf32(t));
        fsubp(1);
        call(gva::CrtFloatToInt, self);
        store32(colour, (cpu.eax & 0xFF) << 24);
        const GuestVa geometry = load32(arg32(0) + kModelGeometry);
        if (geometry != 0) {
            if (load32(geometry + kGeometryFlags) & kVertexColours)
                store32(geometry + kGeometryFlags, load32(geometry + kGeometryFlags) & ~kClearedFlag);
            if (load32(geometry + kColours) != 0) {
                const int32_t n = static_cast<int32_t>(load32(geometry + kVertexCount));
                call_cdecl(*this, gva::EngGeometryLock, self, {geometry, kLockColours});
                for (int32_t i = 0; i < n; ++i) store32(load32(geometry + kColours) + 4 * static_cast<uint32_t>(i), load32(colour));
                call_cdecl(*this, gva::EngGeometryUnlock, self, {geometry});
            }
        }
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (mask): bit 2 the ball's group and node, bit 4 the shadow's, each flag cleared; the ball's
// dictionary (slot 10) and the ball task go once neither flag remains.
GUEST_FUNCTION(ReleaseMatchModels, 0x0974D8) {
    using namespace guest;
    constexpr GuestVa self = gva::ReleaseMatchModels;
    frame_enter();
    if (arg32(0) & kBallFlag) release_group(*this, kBallFlag, kModelGroup1, kBallNode, self);
    if (arg32(0) & kShadowFlag) release_group(*this, kShadowFlag, kModelGroup2, kShadowNode, self);
    if ((call_cdecl(*this, gva::GetGameFlags, self) & (kBallFlag | kShadowFlag)) == 0) {
        call_cdecl(*this, gva::SlotObjectRelease, self, {kBallSlot});
        call_cdecl(*this, gva::TaskKillByKey, self, {kBallTaskKey});
    }
    frame_leave();
    ret();
}
