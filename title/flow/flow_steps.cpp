// Timed steps of the match flow that the game-state controller starts: a free kick or a penalty
// awarded, the penalty shoot-out begun. Each sets its situation, loads the flow marker with the
// step's length in frames, places ball and players and queues the camera shot that presents it.
// And the test that ends a demonstration match.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"
#include "title/match/logic/logic_names.h"
#include "title/soundcues/soundcues_names.h"

namespace guest {
namespace {
constexpr uint32_t kFreeKickAwarded = 14, kPenaltyAwarded = 15, kShootoutBegins = 22;
constexpr uint32_t kShootoutPeriod = 4;
// The restart cues of the two awards.
constexpr uint32_t kFreeKickCue = 4, kPenaltyCue = 2;
// Lengths of the steps, in seconds.
constexpr uint32_t kFreeKickSeconds = 6, kPenaltySeconds = 12, kShootoutSeconds = 12;
// The camera shot handlers queued for each step.
constexpr GuestVa kFreeKickShot = 0x09D745, kPenaltyShot = 0x09D43F, kShootoutShot = 0x09E31E;
// PlayerRecord: the player's side.
constexpr uint32_t kPlayerSide = 688;

// Demonstration matches end after two minutes or at a press of controls 0..9, 14 or 15.
constexpr uint32_t kDemoMilliseconds = 120000, kDemoPadState = 2, kDemoControls = 0xC3FF, kPads = 4;

// SetFlowMarker(refresh rate x seconds).
void set_marker_seconds(Routine& rt, uint32_t seconds, GuestVa ret_va) {
    rt.call(gva::GetRefreshRate, ret_va);
    call_cdecl(rt, gva::SetFlowMarker, ret_va, {cpu.eax * seconds});
}

// Queues a camera shot to run at the next shot step.
void queue_shot(Routine& rt, GuestVa shot, GuestVa ret_va) {
    call_cdecl(rt, gva::SetCameraShotDelay, ret_va, {0});
    call_cdecl(rt, gva::SetPendingCameraShot, ret_va, {shot});
}

// Starts state object B afresh unless its first word says it is busy.
void reset_state_b(Routine& rt, GuestVa ret_va) {
    rt.call(gva::StateBGetWord0, ret_va);
    if (cpu.eax == 0) {
        rt.call(gva::StateBReset, ret_va);
        rt.call(gva::StateBClear, ret_va);
        call_cdecl(rt, gva::StateBSetMode, ret_va, {0});
    }
}
}  // namespace
}  // namespace guest

// (player a, player b): a free kick for the side of a, taken at b's restart spot.
GUEST_FUNCTION(AwardFreeKick, 0x0E99F9) {
    frame_enter(12);
    const GuestVa ball = cpu.ebp - 4, record_b = cpu.ebp - 8, record_a = cpu.ebp - 12;
    call(gva::GetBallState, gva::AwardFreeKick);
    store32(ball, cpu.eax);
    call_cdecl(*this, gva::GetPlayer, gva::AwardFreeKick, {arg32(1)});
    store32(record_b, cpu.eax);
    call_cdecl(*this, gva::GetPlayer, gva::AwardFreeKick, {arg32(0)});
    store32(record_a, cpu.eax);
    call_cdecl(*this, gva::SetMatchSituation, gva::AwardFreeKick, {kFreeKickAwarded});
    call_cdecl(*this, gva::PlaySituationCues, gva::AwardFreeKick, {kFreeKickCue, arg32(1)});
    set_marker_seconds(*this, kFreeKickSeconds, gva::AwardFreeKick);
    call_cdecl(*this, gva::PlaceBallAtPoint, gva::AwardFreeKick, {flow_block::kFlowPos});
    call_cdecl(*this, gva::SetCameraViewsFocus, gva::AwardFreeKick, {load32(ball)});
    call_cdecl(*this, gva::SetUpFreeKickPositions, gva::AwardFreeKick,
               {load32(record_a), load32(record_b), flow_block::kFlowPos});
    queue_shot(*this, kFreeKickShot, gva::AwardFreeKick);
    reset_state_b(*this, gva::AwardFreeKick);
    frame_leave();
    ret();
}

// (player a, player b): a penalty kick for the side of a.
GUEST_FUNCTION(AwardPenaltyKick, 0x0E9ABE) {
    frame_enter(12);
    const GuestVa record_a = cpu.ebp - 4, record_b = cpu.ebp - 8, ball = cpu.ebp - 12;
    call_cdecl(*this, gva::GetPlayer, gva::AwardPenaltyKick, {arg32(0)});
    store32(record_a, cpu.eax);
    call_cdecl(*this, gva::GetPlayer, gva::AwardPenaltyKick, {arg32(1)});
    store32(record_b, cpu.eax);
    call(gva::GetBallState, gva::AwardPenaltyKick);
    store32(ball, cpu.eax);
    call_cdecl(*this, gva::SetMatchSituation, gva::AwardPenaltyKick, {kPenaltyAwarded});
    call_cdecl(*this, gva::PlaySituationCues, gva::AwardPenaltyKick, {kPenaltyCue, arg32(1)});
    set_marker_seconds(*this, kPenaltySeconds, gva::AwardPenaltyKick);
    call_cdecl(*this, gva::PlaceBallOnPenaltySpot, gva::AwardPenaltyKick, {load32(load32(record_a) + kPlayerSide)});
    call_cdecl(*this, gva::SetCameraViewsFocus, gva::AwardPenaltyKick, {load32(ball)});
    call_cdecl(*this, gva::SetUpPenaltyPositions, gva::AwardPenaltyKick, {load32(record_a), load32(record_b)});
    queue_shot(*this, kPenaltyShot, gva::AwardPenaltyKick);
    reset_state_b(*this, gva::AwardPenaltyKick);
    frame_leave();
    ret();
}

// (not read): the shoot-out period; the calling task gives up the rest of this frame before the
// players are placed.
GUEST_FUNCTION(BeginPenaltyShootout, 0x0E9B83) {
    call_cdecl(*this, gva::SetMatchPeriod, gva::BeginPenaltyShootout, {kShootoutPeriod});
    call_cdecl(*this, gva::SetMatchSituation, gva::BeginPenaltyShootout, {kShootoutBegins});
    call_cdecl(*this, gva::TaskWait, gva::BeginPenaltyShootout, {1});
    call(gva::SetUpShootoutPositions, gva::BeginPenaltyShootout);
    set_marker_seconds(*this, kShootoutSeconds, gva::BeginPenaltyShootout);
    queue_shot(*this, kShootoutShot, gva::BeginPenaltyShootout);
    ret();
}

// (): 1 when a running demonstration match should end: its two minutes are up, a pad pressed a
// control, or a controller or storage unit appeared. The device poll runs on every call while a
// demonstration match runs, so appearances are never reported late.
GUEST_FUNCTION(DemoMatchShouldEnd, 0x0E9BDF) {
    frame_enter(8);
    const GuestVa result = cpu.ebp - 4, pad = cpu.ebp - 8;
    store32(result, 0);
    call(gva::GetFlowWordH, gva::DemoMatchShouldEnd);
    if (cpu.eax != 0) {
        call(gva::GetElapsedSinceMark, gva::DemoMatchShouldEnd);
        if (cpu.eax > kDemoMilliseconds) {
            store32(result, 1);
        } else {
            for (store32(pad, 0); load32(pad) < kPads; store32(pad, load32(pad) + 1)) {
                call_cdecl(*this, gva::PadGetStateMask, gva::DemoMatchShouldEnd, {load32(pad), kDemoPadState});
                if ((cpu.eax & kDemoControls) != 0) {
                    store32(result, 1);
                    break;
                }
            }
        }
        call(gva::PollNewDevices, gva::DemoMatchShouldEnd);
        if (cpu.eax != 0) store32(result, 1);
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
