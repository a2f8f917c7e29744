// The official's animation step and its drawing. The group is drawn while the scene is loaded,
// in game state 4 always and otherwise only while the markers' drawing flag is set; the item the
// official holds is drawn in the two restart situations; the direction rig is refreshed on the
// first drawn frame and then once per second, the count starting again whenever he is not drawn.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/engine/world/model_names.h"
#include "title/setup/official_names.h"

// Engine routines no engine header names.
GUEST_EXTERN(EngGroupMemberPositionBlock, 0x1727AD)  // (member) -> member + 236

// Routines of families beside this one.
GUEST_EXTERN(UpdatePlayerFrame, 0x0CB16A)    // (record): a player-shaped record's logic step
GUEST_EXTERN(StepPlayerBodyFrame, 0x0CB7ED)  // (record): its pose and node placement
GUEST_EXTERN(RunObjectModel, 0x0E07D0)        // (model instance): its pose applied
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(TestGameFlags, 0x098030)         // (bits) -> the bits set

// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)        // -> 60 or 50
GUEST_EXTERN(TaskWait, 0x12BD95)              // (frames): the fiber yields
GUEST_EXTERN(IsPointInGroundArea, 0x0F13C5)   // (point) -> 1 inside the area's triangles

namespace guest {
namespace {
using namespace official;

constexpr uint32_t kSceneFlag = 32, kDrawFlag = 0x10000000, kAlwaysDrawnState = 4, kRenderState = 20;
constexpr uint32_t kRecordModel = 148, kRecordPosition = 236, kRecordInArea = 756;
constexpr int32_t kRestartA = 9, kRestartB = 10;
// The held item's offset from the hand (part 10): turned 149.5 about x, then -20.5 about y, then
// moved by (-4.5, -2.0, -1.5).
constexpr uint32_t kHandPart = 10, kTurnX = 0x43158000, kTurnY = 0xC1A40000;
constexpr uint32_t kOffset[3] = {0xC0900000, 0xC0000000, 0xBFC00000};
constexpr uint32_t kOne = 0x3F800000, kNodeMatrix = 16;

// The scene is loaded and its group made: the test before each of the task's phases.
bool scene_running(Routine& rt) {
    return call_cdecl(rt, gva::TestGameFlags, gva::ExtraPlayerTask, {kSceneFlag}) != 0 && load32(kExtraPlayerGroup) != 0;
}
}  // namespace
}  // namespace guest

// (record): tick, apply, update and pose of its model, when it has one.
GUEST_FUNCTION(AnimateExtraPlayer, 0x12E114) {
    constexpr GuestVa self = gva::AnimateExtraPlayer;
    frame_enter();
    if (arg32(0) != 0 && load32(arg32(0) + kRecordModel) != 0) {
        call_cdecl(*this, gva::AnimControllerTick, self, {load32(arg32(0) + kRecordModel)});
        call_cdecl(*this, gva::AnimControllerApply, self, {load32(arg32(0) + kRecordModel)});
        call_cdecl(*this, gva::ModelUpdate, self, {load32(arg32(0) + kRecordModel)});
        call_cdecl(*this, gva::RunObjectModel, self, {load32(arg32(0) + kRecordModel)});
    }
    frame_leave();
    ret();
}

// The official's fiber: each frame his logic, then his animation, then his pose and the items'
// nodes at his hand, each phase only while the scene runs; then a frame's wait. It never ends.
GUEST_FUNCTION(ExtraPlayerTask, 0x12E164) {
    constexpr GuestVa self = gva::ExtraPlayerTask;
    frame_enter(100);
    const GuestVa axis_x = cpu.ebp - 12, axis_y = cpu.ebp - 24, offset = cpu.ebp - 36, m = cpu.ebp - 100;
    for (;;) {
        if (scene_running(*this)) {
            for (uint32_t i = 0; i < kExtraCount; ++i) {
                const GuestVa r = kExtraPlayer + kRecordBytes * i;
                if (load32(r + kRecordModel) != 0) call_cdecl(*this, gva::UpdatePlayerFrame, self, {r});
            }
        }
        if (scene_running(*this)) {
            for (uint32_t i = 0; i < kExtraCount; ++i) {
                const GuestVa r = kExtraPlayer + kRecordBytes * i;
                if (load32(r + kRecordModel) == 0) continue;
                call_cdecl(*this, gva::AnimControllerTick, self, {load32(r + kRecordModel)});
                call_cdecl(*this, gva::AnimControllerApply, self, {load32(r + kRecordModel)});
                call_cdecl(*this, gva::ModelUpdate, self, {load32(r + kRecordModel)});
            }
        }
        if (scene_running(*this)) {
            for (uint32_t i = 0; i < kExtraCount; ++i) {
                const GuestVa r = kExtraPlayer + kRecordBytes * i;
                if (load32(r + kRecordModel) == 0) continue;
                call_cdecl(*this, gva::StepPlayerBodyFrame, self, {r});
                call_cdecl(*this, gva::RunObjectModel, self, {load32(r + kRecordModel)});
                const int32_t situation = static_cast<int32_t>(call_cdecl(*this, gva::GetMatchSituation, self));
                if (situation != kRestartA && situation != kRestartB) call_cdecl(*this, gva::SetShownItemIndex, self, {0});
                for (uint32_t k = 0; k < kShownItemCount; ++k) {
                    const GuestVa p = call_cdecl(*this, gva::ModelGetPartMatrix, self, {load32(r + kRecordModel), kHandPart});
                    const GuestVa node = load32(kShownItemSlots + kShownSlotBytes * k + 4);
                    if (p == 0 || node == 0) continue;
                    store32(axis_x + 0, kOne), store32(axis_x + 4, 0), store32(axis_x + 8, 0);
                    call_cdecl(*this, gva::EngMatrixRotate, self, {m, axis_x, kTurnX, 0});
                    store32(axis_y + 0, 0), store32(axis_y + 4, kOne), store32(axis_y + 8, 0);
                    call_cdecl(*this, gva::EngMatrixRotate, self, {m, axis_y, kTurnY, 2});
                    for (uint32_t c = 0; c < 3; ++c) store32(offset + 4 * c, kOffset[c]);
                    call_cdecl(*this, gva::EngMatrixTranslate, self, {m, offset, 2});
                    call_cdecl(*this, gva::EngMatrixMultiply, self, {node + kNodeMatrix, m, p});
                    call_cdecl(*this, gva::EngNodeMarkDirty, self, {node});
                }
            }
        }
        call_cdecl(*this, gva::TaskWait, self, {1});
    }
}

GUEST_FUNCTION(RenderExtraPlayer, 0x12E456) {
    constexpr GuestVa self = gva::RenderExtraPlayer;
    frame_enter(4);
    const GuestVa saved = cpu.ebp - 4;
    const uint32_t state = call_cdecl(*this, gva::GetGameState, self);
    if (call_cdecl(*this, gva::TestGameFlags, self, {kSceneFlag}) == 0 || load32(kExtraPlayerGroup) == 0 ||
        (state != kAlwaysDrawnState && call_cdecl(*this, gva::TestGameFlags, self, {kDrawFlag}) == 0)) {
        store32(kExtraPlayerFrameCount, 0);
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::EngGetRenderState, self, {kRenderState, saved});
    call_cdecl(*this, gva::EngSetRenderState, self, {kRenderState, 1});
    call_cdecl(*this, gva::SyncExtraPlayerMember, self, {load32(kExtraPlayerGroup)});
    call_cdecl(*this, gva::EngGroupRender, self, {load32(kExtraPlayerGroup)});
    call_cdecl(*this, gva::EngSetRenderState, self, {kRenderState, load32(saved)});
    const int32_t situation = static_cast<int32_t>(call_cdecl(*this, gva::GetMatchSituation, self));
    if (situation == kRestartA || situation == kRestartB) {
        const int32_t k = static_cast<int32_t>(load32(kShownItemIndex));
        if (k >= 1 && k <= 2 && load32(kShownItemSlots + kShownSlotBytes * k) != 0)
            call_cdecl(*this, gva::EngModelGroupRender, self, {load32(kShownItemSlots + kShownSlotBytes * k)});
    }
    const int32_t rate = static_cast<int32_t>(call_cdecl(*this, gva::GetRefreshRate, self));
    if (rate != 0 && static_cast<int32_t>(load32(kExtraPlayerFrameCount)) % rate == 0) {
        for (uint32_t k = 0; k < 4; ++k)
            if (load32(kDirectionRig + 4 * k) != 0) call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(kDirectionRig + 4 * k)});
    }
    store32(kExtraPlayerFrameCount, load32(kExtraPlayerFrameCount) + 1);
    frame_leave();
    ret();
}

// (group, tested for non-zero only): the member's position block at part 0 of the record's model,
// and the record's in-area word. A record without model leaves the block as it is.
GUEST_FUNCTION(SyncExtraPlayerMember, 0x12E59E) {
    constexpr GuestVa self = gva::SyncExtraPlayerMember;
    frame_enter(12);
    const GuestVa p = cpu.ebp - 12;
    if (arg32(0) != 0) {
        for (uint32_t i = 0; i < kExtraCount; ++i) {
            const GuestVa r = kExtraPlayer + kRecordBytes * i;
            const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {load32(kExtraPlayerGroup), i});
            if (member == 0) continue;
            if (load32(r + kRecordModel) != 0) {
                call_cdecl(*this, gva::ModelGetBonePosition, self, {load32(r + kRecordModel), p, 0});
                const GuestVa block = call_cdecl(*this, gva::EngGroupMemberPositionBlock, self, {member});
                for (uint32_t c = 0; c < 3; ++c) store32(block + 4 * c, load32(p + 4 * c));
            }
            store32(r + kRecordInArea, call_cdecl(*this, gva::IsPointInGroundArea, self, {r + kRecordPosition}));
        }
    }
    frame_leave();
    ret();
}
