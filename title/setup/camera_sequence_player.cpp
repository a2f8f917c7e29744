// The slot-7 player's camera sequences of match situation 19: an orbit around the player, and a
// still close-up of him followed by an orbit held without advancing, whose record stays with the
// camera. Each shot takes a camera record, makes it the active one, rebuilds its path every frame,
// advances it and gives it back. Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/camera_sequence_names.h"
#include "title/setup/camera_sequence_steps.h"

// Routines of families beside this one.
GUEST_EXTERN(GetPlayer, 0x08AEC0)                     // (index) -> the player record of 0..21, else 0
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)                 // () -> the slot-7 player index or -1
GUEST_EXTERN(GetMatchSituation, 0x08AF60)             // () -> the match situation
GUEST_EXTERN(GetModelPartPos, 0x08F330)               // (record, part, out): the part's position
GUEST_EXTERN(SetCameraMode, 0x0A48B3)                 // (mode)
GUEST_EXTERN(SetActiveCameraRecord, 0x0A48E0)         // (record index)
GUEST_EXTERN(IsPlayer, 0x0DC99A)                      // (address) -> 1 for one of the 22 player records
GUEST_EXTERN(TakeCameraRecord, 0x13F14E)              // (index word): the lowest free index, or -1
GUEST_EXTERN(FreeCameraRecord, 0x13F2E7)              // (index word): freed, the word -1
GUEST_EXTERN(CameraUpdate, 0x13F4EE)                  // (index) -> the play state, 0 for no record
GUEST_EXTERN(SetCameraRecordSteppedPath, 0x14368E)    // (index, look-at xyz, offset xyz, count, total)
GUEST_EXTERN(SetCameraRecordPlayerOrbit, 0x143755)    // (index, player index, frames per segment)

// Routines of families above this one.
GUEST_EXTERN(TaskWait, 0x12BD95)               // (frames)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)  // (frames)

namespace guest {
namespace {
using namespace camera_sequence;

constexpr uint32_t kNone = 0xFFFFFFFF, kActiveMode = 2;
constexpr uint32_t kOpenEffect = 60, kCloseEffect = 64, kOrbitPasses = 450, kOrbitFrames = 300, kCloseUpPasses = 160,
                   kCloseUpPoints = 2, kHoldPasses = 200;
constexpr uint32_t kStepX = 0x42960000;  // 75.0

void take(Routine& rt, GuestVa self, GuestVa index) {
    camera_sequence_steps::take<gva::TakeCameraRecord, gva::SetCameraMode, gva::SetActiveCameraRecord>(rt, self, index);
}
void give_back(Routine& rt, GuestVa self, GuestVa index) {
    camera_sequence_steps::give_back<gva::SetCameraMode, gva::FreeCameraRecord>(rt, self, index);
}
template <typename Rebuild>
void passes(Routine& rt, GuestVa self, GuestVa index, uint32_t limit, Rebuild rebuild) {
    camera_sequence_steps::passes<gva::GetMatchSituation, gva::TaskWait, gva::CameraUpdate>(rt, self, index, limit, rebuild);
}

void orbit(Routine& rt, GuestVa self, GuestVa index, GuestVa player, uint32_t frames) {
    call_cdecl(rt, gva::SetCameraRecordPlayerOrbit, self, {load32(index), load32(player), frames});
}
}  // namespace
}  // namespace guest

// (): up to 450 frames of a ten-point orbit around the slot-7 player, between the opening and the
// closing screen effect; without a player no pass runs.
GUEST_FUNCTION(CameraSequenceOrbitPlayer, 0x134E1E) {
    constexpr GuestVa self = gva::CameraSequenceOrbitPlayer;
    frame_enter(8);
    const GuestVa index = cpu.ebp - 4;
    const uint32_t focus = call_cdecl(*this, gva::GetMatchSlot7, self);
    store32(index, kNone);
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kOpenEffect});
    take(*this, self, index);
    if (focus != kNone) {
        const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {focus});
        if (call_cdecl(*this, gva::IsPlayer, self, {player}) != 0)
            passes(*this, self, index, kOrbitPasses, [&] { orbit(*this, self, index, player, kOrbitFrames); });
    }
    give_back(*this, self, index);
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kCloseEffect});
    frame_leave();
    ret();
}

// (): up to 160 frames of a still close-up of the slot-7 player's ground point, then a second
// record held for 200 frames on an orbit path that nothing advances, left with the camera. Without
// a record, or without a player, it returns at once (a record taken stays with the camera).
GUEST_FUNCTION(CameraSequenceCloseUpPlayer, 0x134F11) {
    constexpr GuestVa self = gva::CameraSequenceCloseUpPlayer;
    frame_enter(20);
    const GuestVa index = cpu.ebp - 4, ground = cpu.ebp - 16;
    const uint32_t focus = call_cdecl(*this, gva::GetMatchSlot7, self);
    store32(index, kNone);
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kOpenEffect});
    call_cdecl(*this, gva::TakeCameraRecord, self, {index});
    if (load32(index) == kNone) {
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::SetCameraMode, self, {kActiveMode});
    call_cdecl(*this, gva::SetActiveCameraRecord, self, {load32(index)});
    store32(kCloseUpStep + 0, kStepX), store32(kCloseUpStep + 4, 0), store32(kCloseUpStep + 8, 0);
    if (focus == kNone) {
        frame_leave();
        return ret();
    }
    const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {focus});
    if (call_cdecl(*this, gva::IsPlayer, self, {player}) == 0) {
        frame_leave();
        return ret();
    }
    passes(*this, self, index, kCloseUpPasses, [&] {
        call_cdecl(*this, gva::GetModelPartPos, self, {player, 0, ground});
        store32(ground + 4, 0);
        call_cdecl(*this, gva::SetCameraRecordSteppedPath, self,
                   {load32(index), load32(ground), load32(ground + 4), load32(ground + 8), load32(kCloseUpStep),
                    load32(kCloseUpStep + 4), load32(kCloseUpStep + 8), kCloseUpPoints, kCloseUpPasses});
    });
    give_back(*this, self, index);
    take(*this, self, index);
    if (load32(index) != kNone) {
        for (uint32_t n = 0; n < kHoldPasses; ++n) {
            call_cdecl(*this, gva::TaskWait, self, {1});
            orbit(*this, self, index, player, kHoldPasses);
        }
    }
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kCloseEffect});
    frame_leave();
    ret();
}
