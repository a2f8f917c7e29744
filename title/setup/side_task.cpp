// The sides' players each frame: a fiber task of key 30 runs the match's passes over the players
// of both sides (outside game state 4), their actions, animation and motion, the drawing steps and
// the side meters; the render pass draws the set-up sides' groups and refreshes their rig nodes
// once a second; the group members' positions follow their players' models. Each call pushes the
// calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"
#include "title/text/match_helpers_names.h"

// The sides' own copy of a range test of a lower family, at its later entry.
GUEST_EXTERN(SideIsValidSide, 0x15AB69)  // (side) -> 1 for 0 and 1
// A routine of a lower family that no header names yet.
GUEST_EXTERN(UpdateMarkers, 0x12AB2C)    // (): the ground markers follow their players

// Routines of families beside this one.
GUEST_EXTERN(UpdateSideTracking, 0x088522)        // (): the sides' tracking of the ball
GUEST_EXTERN(TestGameFlags, 0x098030)             // (bits) -> non-zero when any is set
GUEST_EXTERN(GetGameFlags, 0x098050)              // () -> the game flag word
GUEST_EXTERN(ChooseCameraShot, 0x0A1325)          // (): the camera's step
GUEST_EXTERN(UpdatePlayerBodyPoints, 0x0AA290)    // (record)
GUEST_EXTERN(SweepPlayerContacts, 0x0AA4FD)       // (): contacts between the players
GUEST_EXTERN(SweepExtraPlayerContacts, 0x0AA7C5)  // (): contacts with the official
GUEST_EXTERN(DrawPlayerGroundMark, 0x0CAD07)      // (record)
GUEST_EXTERN(UpdatePlayerFrame, 0x0CB16A)         // (record): a player-shaped record's logic step
GUEST_EXTERN(StepPlayerBodyFrame, 0x0CB7ED)       // (record): its pose and node placement
GUEST_EXTERN(BuildPlayerDistanceTable, 0x0DD38E)  // (): the players' distances

// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)         // () -> the game state
GUEST_EXTERN(DrawRandomSpots, 0x071FB7)      // ()
GUEST_EXTERN(UnlockOverlaySurface, 0x07207B) // ()
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)       // () -> 60 or 50
GUEST_EXTERN(AddSideMeter, 0x0E9D64)         // (side, amount f32)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)        // (side) -> its team
GUEST_EXTERN(GetSetupId, 0x0EA5DA)           // () -> the current set-up, 0 for none
GUEST_EXTERN(IsPointInGroundArea, 0x0F13C5)  // (point) -> the region test
GUEST_EXTERN(GetDirectionalLight, 0x0F169A)  // () -> the scene's directional light
GUEST_EXTERN(TaskWait, 0x12BD95)             // (frames)
GUEST_EXTERN(SetupGetColour0C, 0x14FB50)     // (setup id) -> its colour A

namespace guest {
namespace {
using namespace side;

constexpr GuestVa kSideDrawBase = 0x3B7AD0, kDrawnFrames = 0x3B7FF8;
constexpr uint32_t kMatchState = 4, kSideFlags = 0x18, kDrawFlag = 0x10000000, kPlayersPerSide = 11;
constexpr uint32_t kRecordModel = 148, kRecordPosition = 236, kRecordRegion = 756, kMemberPosition = 236;
constexpr uint32_t kRigNodes = 8, kRenderState20 = 20, kRenderState6 = 6, kRenderState8 = 8;
constexpr uint32_t kMeterBase = 0x3D4CCCCD, kMeterScale = 0x3BA3D70A;  // 0.05, 0.005

uint32_t side_flag(uint32_t s) { return s != 0 ? 16 : 8; }

// For each member of side s below `count` that holds a player record: fn(record).
template <typename Fn>
void each_member(uint32_t s, uint32_t count, Fn fn) {
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa object = load32(member_at(side_at(s), i) + kObject);
        if (object != 0) fn(object);
    }
}

// The model's tick, apply and update.
void animate_model(Routine& rt, GuestVa self, GuestVa model) {
    call_cdecl(rt, gva::AnimControllerTick, self, {model});
    call_cdecl(rt, gva::AnimControllerApply, self, {model});
    call_cdecl(rt, gva::ModelUpdate, self, {model});
}
}  // namespace
}  // namespace guest

// The fiber of key 30: one pass a frame, for ever.
GUEST_FUNCTION(SideObjectsTask, 0x158F5C) {
    constexpr GuestVa self = gva::SideObjectsTask;
    frame_enter();
    for (;;) {
        const uint32_t state = call_cdecl(*this, gva::GetGameState, self);
        const uint32_t flags = call_cdecl(*this, gva::GetGameFlags, self);
        uint32_t counts[2];
        for (uint32_t s = 0; s < 2; ++s) {
            const GuestVa group = load32(side_at(s));
            counts[s] = group != 0 ? call_cdecl(*this, gva::EngGroupGetWord16, self, {group}) : 0;
        }
        const auto both = [&](auto fn) {
            for (uint32_t s = 0; s < 2; ++s) each_member(s, counts[s], fn);
        };
        if (state != kMatchState) {
            if ((flags & kSideFlags) != 0) {
                call_cdecl(*this, gva::BuildPlayerDistanceTable, self);
                call_cdecl(*this, gva::UpdateSideTracking, self);
            }
            both([&](GuestVa o) {
                if (load32(o + kRecordModel) != 0) call_cdecl(*this, gva::UpdatePlayerFrame, self, {o});
            });
            if ((flags & kSideFlags) != 0) {
                call_cdecl(*this, gva::SweepPlayerContacts, self);
                call_cdecl(*this, gva::SweepExtraPlayerContacts, self);
            }
        }
        both([&](GuestVa o) {
            if (load32(o + kRecordModel) != 0) animate_model(*this, self, load32(o + kRecordModel));
        });
        both([&](GuestVa o) {
            call_cdecl(*this, gva::StepPlayerBodyFrame, self, {o});
            if (load32(o + kRecordModel) != 0) call_cdecl(*this, gva::RunObjectModel, self, {load32(o + kRecordModel)});
        });
        call_cdecl(*this, gva::DrawRandomSpots, self);
        for (uint32_t s = 0; s < 2; ++s) {
            if (call_cdecl(*this, gva::TestGameFlags, self, {side_flag(s)}) == 0) continue;
            each_member(s, counts[s], [&](GuestVa o) { call_cdecl(*this, gva::DrawPlayerGroundMark, self, {o}); });
        }
        call_cdecl(*this, gva::UnlockOverlaySurface, self);
        call_cdecl(*this, gva::UpdateMarkers, self);
        call_cdecl(*this, gva::ChooseCameraShot, self);
        if (state != kMatchState) {
            for (uint32_t s = 0; s < 2; ++s) {
                const uint32_t team = call_cdecl(*this, gva::GetSideTeamId, self, {s});
                push32(kMeterScale);
                push32(kMeterBase);
                push32(team);
                call(gva::TeamStatFactor2, self);
                pop_args(12);
                cpu.esp -= 4;
                fstp_f32(cpu.esp);
                push32(s);
                call(gva::AddSideMeter, self);
                pop_args(8);
            }
        }
        call_cdecl(*this, gva::TaskWait, self, {1});
    }
}

// (player record or 0): one frame of its model (tick, apply, update, run), then its body points.
GUEST_FUNCTION(SideObjectAnimate, 0x158F00) {
    constexpr GuestVa self = gva::SideObjectAnimate;
    frame_enter();
    const GuestVa o = arg32(0);
    if (o != 0) {
        const GuestVa model = load32(o + kRecordModel);
        if (model != 0) {
            animate_model(*this, self, model);
            call_cdecl(*this, gva::RunObjectModel, self, {model});
        }
        call_cdecl(*this, gva::UpdatePlayerBodyPoints, self, {o});
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(SyncAllSidePositions, 0x159575) {
    constexpr GuestVa self = gva::SyncAllSidePositions;
    frame_enter();
    for (uint32_t s = 0; s < 2; ++s)
        if (load32(side_at(s)) != 0) call_cdecl(*this, gva::SyncSidePositions, self, {load32(side_at(s)), s});
    frame_leave();
    ret();
}

// (group, side): each group member placed at its player's model's part 0, and the player's region
// test stored.
GUEST_FUNCTION(SyncSidePositions, 0x1595C5) {
    constexpr GuestVa self = gva::SyncSidePositions;
    frame_enter(12);
    const GuestVa position = cpu.ebp - 12;
    const GuestVa group = arg32(0);
    if (group != 0 && call_cdecl(*this, gva::SideIsValidSide, self, {arg32(1)}) != 0) {
        for (uint32_t i = 0; i < call_cdecl(*this, gva::EngGroupGetWord16, self, {group}); ++i) {
            const GuestVa object = load32(member_at(side_at(arg32(1)), i) + kObject);
            const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {group, i});
            if (object == 0 || member == 0) continue;
            if (load32(object + kRecordModel) != 0) {
                call_cdecl(*this, gva::ModelGetBonePosition, self, {load32(object + kRecordModel), position, 0});
                for (uint32_t c = 0; c < 3; ++c) store32(member + kMemberPosition + 4 * c, load32(position + 4 * c));
            }
            store32(object + kRecordRegion, call_cdecl(*this, gva::IsPointInGroundArea, self, {object + kRecordPosition}));
        }
    }
    frame_leave();
    ret();
}

// (): the set-up sides' groups drawn (in game state 4, or while the draw flag is set) with the
// render states 20, 6 and 8 on, their rig nodes refreshed on the first drawn frame and once a
// second after, then the light set to the set-up's colour.
GUEST_FUNCTION(RenderSidesPass, 0x1596C5) {
    constexpr GuestVa self = gva::RenderSidesPass;
    frame_enter(4);
    const GuestVa saved = cpu.ebp - 4;
    const uint32_t state = call_cdecl(*this, gva::GetGameState, self);
    call_cdecl(*this, gva::EngGetRenderState, self, {kRenderState20, saved});
    for (const uint32_t rs : {kRenderState20, kRenderState6, kRenderState8}) call_cdecl(*this, gva::EngSetRenderState, self, {rs, 1});
    store32(kSideDrawBase, 0);
    for (uint32_t s = 0; s < 2; ++s) {
        const GuestVa rec = side_at(s), group = load32(rec), frames = kDrawnFrames + 4 * s;
        const bool drawn = call_cdecl(*this, gva::TestGameFlags, self, {side_flag(s)}) != 0 && group != 0 &&
                           (state == kMatchState || call_cdecl(*this, gva::TestGameFlags, self, {kDrawFlag}) != 0);
        if (!drawn) {
            store32(frames, 0);
            continue;
        }
        call_cdecl(*this, gva::SyncSidePositions, self, {group, s});
        store32(kSideDrawBase, kPlayersPerSide * s);
        call_cdecl(*this, gva::EngGroupRender, self, {group});
        const uint32_t rate = call_cdecl(*this, gva::GetRefreshRate, self);
        if (rate != 0 && load32(frames) % rate == 0)
            for (uint32_t n = 0; n < 4; ++n)
                if (load32(rec + kRigNodes + 4 * n) != 0) call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(rec + kRigNodes + 4 * n)});
        store32(frames, load32(frames) + 1);
    }
    call_cdecl(*this, gva::EngSetRenderState, self, {kRenderState20, load32(saved)});
    const GuestVa light = call_cdecl(*this, gva::GetDirectionalLight, self);
    const uint32_t setup = call_cdecl(*this, gva::GetSetupId, self);
    if (setup != 0) {
        const GuestVa colour = call_cdecl(*this, gva::SetupGetColour0C, self, {setup});
        if (light != 0 && colour != 0) call_cdecl(*this, gva::EngLightSetColor, self, {light, colour});
    }
    frame_leave();
    ret();
}
