// The presentation events: an animation sounds the moment, shakes the controlling pad, cuts the
// picture, starts a screen fade, passes numbers to the camera, the replay's state object and the
// object set-up, or starts a new player state. Frame counts of the animation data are scaled to
// the refresh rate and truncated as the C run-time converts. Each returns 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/marker_names.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"

// Routines of the families beside this one.
GUEST_EXTERN(PlayEventCue, 0x13E914)
GUEST_EXTERN(SetCameraWord918, 0x0A1DA9)
GUEST_EXTERN(SetCameraWord924, 0x0A559D)
GUEST_EXTERN(SetCameraWord91C, 0x0A55B4)
GUEST_EXTERN(ReplayRequest, 0x1328F8)
GUEST_EXTERN(ReplaySetSpeed, 0x132925)
GUEST_EXTERN(SetShownItemIndex, 0x12FA7B)

// Routines of families above this one.
GUEST_EXTERN(RumbleForPlayer, 0x073250)
GUEST_EXTERN(RumbleForPlayerFixed, 0x0732D5)
GUEST_EXTERN(GetFlowWordE, 0x0E9CA7)
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)
GUEST_EXTERN(FadeSetKind, 0x135FA0)
GUEST_EXTERN(FadeSetColor, 0x135FAD)
GUEST_EXTERN(FadeSetActive, 0x135FF2)
GUEST_EXTERN(FadeSetDuration, 0x136041)
GUEST_EXTERN(FadeSetTargetColor, 0x13605A)
GUEST_EXTERN(SkipNextPresent, 0x0F18B0)

using namespace player_record;
using guest::anim_event::leave_zero;
using guest::anim_event::param;
using guest::anim_event::param_va;

namespace guest {
namespace {
// Event 212's colours as their bytes lie in memory (red, green, blue, fourth byte): a white cut
// and the fade's target; the fade's length, kind and running flag.
constexpr uint32_t kCutColour = 0xE6FFFFFF, kFadeTarget = 0xCDAAAA00;
constexpr uint32_t kFadeFrames = 45, kFadeKind = 2, kFadeRunning = 1;
constexpr uint32_t kModeCut = 1, kModeFade = 2;
// Event 211's cues: the owner's with +632 above 0, and the other.
constexpr uint32_t kCueOwnerMarked = 15, kCueOwner = 6;
// Event 217's forced state on the second channel.
constexpr uint32_t kForce = 1, kSecondChannel = 2;
constexpr uint32_t kWord632 = kCleared632;

// eax = the frame count at frames_va (an i32 of the animation data) converted to f32, times the
// inverse rate scale, truncated toward zero.
uint32_t scaled_frames(Routine& rt, GuestVa frames_va, GuestVa scratch, GuestVa self) {
    rt.fild32(frames_va);
    rt.fstp_f32(scratch);
    rt.call(gva::RateScaleInverse, self);
    rt.fmul(loadf32(scratch));
    rt.call(gva::CrtFloatToInt, self);
    return cpu.eax;
}
}  // namespace
}  // namespace guest

// PlayEventCue(p0), without the player.
GUEST_FUNCTION(OnAnimEvent198, 0x08EE1C) {
    frame_enter();
    call_cdecl(*this, gva::PlayEventCue, gva::OnAnimEvent198, {param(0)});
    leave_zero();
}

// The player's pad shaken at level p0.
GUEST_FUNCTION(OnAnimEvent209, 0x08EE31) {
    constexpr GuestVa self = gva::OnAnimEvent209;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    call_cdecl(*this, gva::RumbleForPlayer, self, {p, param(0)});
    leave_zero();
}

// (p0 replay request, p1 frames): unless the flow holds these effects off (word H), the replay is
// asked for with the scaled frames, the camera marks the player and his pad shakes.
GUEST_FUNCTION(OnAnimEvent210, 0x08EE5C) {
    constexpr GuestVa self = gva::OnAnimEvent210;
    frame_enter(8);
    const GuestVa scratch = cpu.ebp - 4, frames = cpu.ebp - 8;
    const GuestVa p = guest::anim_event::owner(*this, self);
    if (call_cdecl(*this, gva::GetFlowWordH, self) != 0) return leave_zero();
    store32(frames, guest::scaled_frames(*this, param_va(1), scratch, self));
    call_cdecl(*this, gva::ReplayRequest, self, {param(0), load32(frames)});
    call_cdecl(*this, gva::SetCameraWord924, self, {load32(p + kOwnIndex)});
    call_cdecl(*this, gva::RumbleForPlayerFixed, self, {p});
    leave_zero();
}

// Only the ball owner: cue 15 when his +632 is above 0, else cue 6.
GUEST_FUNCTION(OnAnimEvent211, 0x08EEBF) {
    constexpr GuestVa self = gva::OnAnimEvent211;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    if (load32(p + kOwnIndex) == call_cdecl(*this, gva::GetBallOwner, self)) {
        const uint32_t cue = static_cast<int32_t>(load32(p + guest::kWord632)) > 0 ? guest::kCueOwnerMarked : guest::kCueOwner;
        call_cdecl(*this, gva::PlayEventCue, self, {cue});
    }
    leave_zero();
}

// (p0 mode, p1 camera value): unless word H holds it off, the camera's cut style p0; mode 1 a
// white cut and one presentation skipped, mode 2 a fade to the target colour over 45 frames; the
// camera value p1 in every mode.
GUEST_FUNCTION(OnAnimEvent212, 0x08EF06) {
    constexpr GuestVa self = gva::OnAnimEvent212;
    frame_enter(8);
    const GuestVa cut = cpu.ebp - 4, target = cpu.ebp - 8;
    store32(cut, guest::kCutColour);
    store32(target, guest::kFadeTarget);
    if (call_cdecl(*this, gva::GetFlowWordH, self) != 0) return leave_zero();
    call_cdecl(*this, gva::SetCameraWord91C, self, {param(0)});
    if (param(0) == guest::kModeCut) {
        call_cdecl(*this, gva::FadeSetColor, self, {load32(cut)});
        call_cdecl(*this, gva::SkipNextPresent, self);
    } else if (param(0) == guest::kModeFade) {
        call_cdecl(*this, gva::FadeSetTargetColor, self, {load32(target)});
        call_cdecl(*this, gva::FadeSetDuration, self, {guest::kFadeFrames});
        call_cdecl(*this, gva::FadeSetKind, self, {guest::kFadeKind});
        call_cdecl(*this, gva::FadeSetActive, self, {guest::kFadeRunning});
    }
    call_cdecl(*this, gva::SetCameraWord918, self, {param(1)});
    leave_zero();
}

// (p0 frames): unless word H holds it off, the markers' word cleared and the replay's speed word
// set to the scaled frames.
GUEST_FUNCTION(OnAnimEvent213, 0x08EFBD) {
    constexpr GuestVa self = gva::OnAnimEvent213;
    frame_enter(8);
    const GuestVa scratch = cpu.ebp - 4, frames = cpu.ebp - 8;
    if (call_cdecl(*this, gva::GetFlowWordH, self) != 0) return leave_zero();
    call_cdecl(*this, gva::SetMarkersWord10, self, {0});
    store32(frames, guest::scaled_frames(*this, param_va(0), scratch, self));
    call_cdecl(*this, gva::ReplaySetSpeed, self, {load32(frames)});
    leave_zero();
}

// A state drawn for the second channel.
GUEST_FUNCTION(OnAnimEvent216, 0x08F270) {
    constexpr GuestVa self = gva::OnAnimEvent216;
    frame_enter();
    call_cdecl(*this, gva::PickChannel2State, self, {guest::anim_event::owner(*this, self)});
    leave_zero();
}

// State p0 forced on the second channel.
GUEST_FUNCTION(OnAnimEvent217, 0x08F295) {
    constexpr GuestVa self = gva::OnAnimEvent217;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    call_cdecl(*this, gva::SetPlayerState, self, {p, param(0), guest::kForce, 0, guest::kSecondChannel});
    leave_zero();
}

// The object set-up's shown item: 0 for p0 = 0; else 1 while flow word E is 0, 2 while it is 1,
// 0 otherwise. Without the player.
GUEST_FUNCTION(OnAnimEvent219, 0x08F2CE) {
    constexpr GuestVa self = gva::OnAnimEvent219;
    frame_enter(4);
    const GuestVa v = cpu.ebp - 4;
    store32(v, 0);
    if (param(0) != 0) {
        const uint32_t e = call_cdecl(*this, gva::GetFlowWordE, self);
        if (e == 0) store32(v, 1);
        else if (e == 1) store32(v, 2);
    }
    call_cdecl(*this, gva::SetShownItemIndex, self, {load32(v)});
    leave_zero();
}
