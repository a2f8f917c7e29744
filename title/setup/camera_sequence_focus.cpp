// The focus player's camera sequence of match situation 19: a phase of up to eight seconds on a
// path around the slot-7 player, then one around the other side's last player, each path rebuilt
// around the player every frame. After the first second of a phase a button of the skip mask ends
// the sequence at once, reports the skip to the game flow and leaves its record with the camera.
// Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effect_trigger_names.h"
#include "title/setup/camera_sequence_names.h"
#include "title/setup/camera_sequence_steps.h"

// Routines of families beside this one.
GUEST_EXTERN(GetPlayer, 0x08AEC0)                      // (index) -> the player record of 0..21, else 0
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)                  // () -> the slot-7 player index or -1
GUEST_EXTERN(GetMatchSituation, 0x08AF60)              // () -> the match situation
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)               // () -> the last ball owner's index or -1
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)             // (frames), -1 cancels
GUEST_EXTERN(ResetCameraShots, 0x0A1DD0)               // ()
GUEST_EXTERN(SetCameraMode, 0x0A48B3)                  // (mode)
GUEST_EXTERN(SetActiveCameraRecord, 0x0A48E0)          // (record index)
GUEST_EXTERN(IsPlayer, 0x0DC99A)                       // (address) -> 1 for one of the 22 player records
GUEST_EXTERN(GetMatchSlot7Player, 0x0DCA57)            // () -> match slot 7's player record, or 0
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)                  // (player) -> 0 or 1
GUEST_EXTERN(CountControlledSidePlayers, 0x0DD0B4)     // (side) -> the side's pad-controlled players
GUEST_EXTERN(SetCameraShotResult, 0x13F0BA)            // (value)
GUEST_EXTERN(ClearCameraShotResult, 0x13F0C7)          // ()
GUEST_EXTERN(TakeCameraRecord, 0x13F14E)               // (index word): the lowest free index, or -1
GUEST_EXTERN(FreeCameraRecord, 0x13F2E7)               // (index word): freed, the word -1
GUEST_EXTERN(InitCameraRecords, 0x13F3EC)              // (): all ten records free
GUEST_EXTERN(CameraUpdate, 0x13F4EE)                   // (index) -> the play state, 0 for no record
GUEST_EXTERN(SetCameraRecordPlayerPath10, 0x1417E4)    // (index, player, total frames)
GUEST_EXTERN(SetCameraRecordOpposingPath10, 0x141E7F)  // (index, player, total frames)
GUEST_EXTERN(AnyPadStateMask, 0x160AE8)                // (mask) -> 1 when a pad's state-2 mask meets it

// Routines of families above this one.
GUEST_EXTERN(RequestExtraModelState, 0x0ACC34)  // (state)
GUEST_EXTERN(SidePadPressed, 0x0B8473)          // (side, mask) -> the side's newly pressed buttons of the mask
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)          // () -> 60 or 50
GUEST_EXTERN(TaskWait, 0x12BD95)                // (frames)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)   // (frames)

namespace guest {
namespace {
namespace steps = camera_sequence_steps;
constexpr uint32_t kNone = steps::kNone, kSkipMask = 0x41, kSeconds = 8, kBright = 3, kSkipped = 0xFFFFFFFE;
constexpr uint32_t kRunning = 2, kEnded = 1;

// Whether the user asks to skip on this pass: with both sides pad-controlled only the focus
// side's newly pressed buttons count, else any pad's held state; never in the first second.
bool skip_asked(Routine& rt, GuestVa self, GuestVa side, GuestVa counter) {
    uint32_t pressed;
    if (call_cdecl(rt, gva::CountControlledSidePlayers, self, {0}) != 0 &&
        call_cdecl(rt, gva::CountControlledSidePlayers, self, {1}) != 0)
        pressed = call_cdecl(rt, gva::SidePadPressed, self, {load32(side), kSkipMask});
    else
        pressed = call_cdecl(rt, gva::AnyPadStateMask, self, {kSkipMask});
    return pressed != 0 &&
           static_cast<int32_t>(call_cdecl(rt, gva::GetRefreshRate, self)) < static_cast<int32_t>(load32(counter));
}

// The passes of a phase on the path `builder` rebuilds around `player`; false when skipped.
bool phase_passes(Routine& rt, GuestVa self, GuestVa builder, GuestVa index, GuestVa player, GuestVa side,
                  GuestVa counter) {
    for (store32(counter, 0);
         static_cast<int32_t>(load32(counter)) < static_cast<int32_t>(kSeconds * call_cdecl(rt, gva::GetRefreshRate, self));
         store32(counter, load32(counter) + 1)) {
        if (call_cdecl(rt, gva::GetMatchSituation, self) != steps::kSituation) break;
        if (skip_asked(rt, self, side, counter)) {
            call_cdecl(rt, gva::SetCameraShotResult, self, {kSkipped});
            return false;
        }
        call_cdecl(rt, gva::TaskWait, self, {1});
        call_cdecl(rt, builder, self, {load32(index), load32(player), kSeconds * call_cdecl(rt, gva::GetRefreshRate, self)});
        const uint32_t state = call_cdecl(rt, gva::CameraUpdate, self, {load32(index)});
        if (state == kBright) call_cdecl(rt, gva::ScreenEffectStartFull, self, {call_cdecl(rt, gva::GetRefreshRate, self)});
        if (state == steps::kPlayed) break;
    }
    return true;
}
}  // namespace
}  // namespace guest

// (): the two phases between the extra-model states 2 and 1; returns at once on a skip.
GUEST_FUNCTION(CameraSequenceFocusPlayer, 0x134598) {
    constexpr GuestVa self = gva::CameraSequenceFocusPlayer;
    frame_enter(24);
    const GuestVa focus = cpu.ebp - 4, index = cpu.ebp - 8, slot7 = cpu.ebp - 12, side = cpu.ebp - 16,
                  player = cpu.ebp - 20, counter = cpu.ebp - 24;
    store32(focus, call_cdecl(*this, gva::GetMatchSlot7, self));
    store32(index, kNone);
    store32(slot7, call_cdecl(*this, gva::GetMatchSlot7Player, self));
    call_cdecl(*this, gva::SetCameraShotDelay, self, {kNone});
    call_cdecl(*this, gva::ClearCameraShotResult, self);
    store32(side, load32(slot7) != 0 ? call_cdecl(*this, gva::GetPlayerSide, self, {load32(slot7)}) : 0);
    call_cdecl(*this, gva::RequestExtraModelState, self, {kRunning});
    call_cdecl(*this, gva::ResetCameraShots, self);

    // Phase 1: the focus player, else the last owner, else player 0.
    call_cdecl(*this, gva::InitCameraRecords, self);
    steps::take<gva::TakeCameraRecord, gva::SetCameraMode, gva::SetActiveCameraRecord>(*this, self, index);
    if (load32(index) != kNone) {
        store32(player, call_cdecl(*this, gva::GetPlayer, self, {load32(focus)}));
        if (load32(player) == 0) {
            const uint32_t owner = call_cdecl(*this, gva::GetLastBallOwner, self);
            store32(player, call_cdecl(*this, gva::GetPlayer, self, {owner == kNone ? 0 : owner}));
        }
        if (call_cdecl(*this, gva::GetPlayerSide, self, {load32(player)}) != 0)
            call_cdecl(*this, gva::StartEffect37, self);
        else
            call_cdecl(*this, gva::StartEffect36, self);
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(player)}) != 0 &&
            !phase_passes(*this, self, gva::SetCameraRecordPlayerPath10, index, player, side, counter)) {
            frame_leave();
            return ret();
        }
    }
    steps::give_back<gva::SetCameraMode, gva::FreeCameraRecord>(*this, self, index);

    // Phase 2: a path around the other side's last player, found from the focus player, else from
    // the last owner (no fallback to player 0: without an owner no pass runs).
    call_cdecl(*this, gva::InitCameraRecords, self);
    steps::take<gva::TakeCameraRecord, gva::SetCameraMode, gva::SetActiveCameraRecord>(*this, self, index);
    if (load32(index) != kNone) {
        store32(player, call_cdecl(*this, gva::GetPlayer, self, {load32(focus)}));
        if (load32(player) == 0)
            store32(player, call_cdecl(*this, gva::GetPlayer, self, {call_cdecl(*this, gva::GetLastBallOwner, self)}));
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(player)}) != 0 &&
            !phase_passes(*this, self, gva::SetCameraRecordOpposingPath10, index, player, side, counter)) {
            frame_leave();
            return ret();
        }
    }
    steps::give_back<gva::SetCameraMode, gva::FreeCameraRecord>(*this, self, index);

    call_cdecl(*this, gva::RequestExtraModelState, self, {kEnded});
    frame_leave();
    ret();
}
