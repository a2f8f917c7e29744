// The penalty shoot-out, kick by kick: the two sides kick alternately, side 0 first, five kicks a
// side and sudden death after that; each kick set up, watched until it is a goal or over without
// one, a goal followed by its goal camera, and the decision taken after every kick. The deciding
// kick may be replayed. And the shoot-out's board and camera preset of the set-up.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/case_labels.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/presentation_names.h"
#include "title/flow/presentation_steps.h"
#include "title/match/logic/logic_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(ClearShootoutBoard, 0x0C2EC0)
GUEST_EXTERN(MarkShootoutKick, 0x0C2F11)
GUEST_EXTERN(ShowTimedSlot, 0x0C2F8A)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)

using namespace guest::presentation;

namespace guest {
namespace {
constexpr uint32_t kInPlay = 7;
constexpr uint32_t kSetUp = 21, kKickInProgress = 22, kGoal = 18, kGoalCamera = 19, kReplay = 26;
constexpr uint32_t kShootoutCue = 8, kKickUnderWay = 6, kGoalEvent = 1, kKicksEach = 5;
constexpr uint32_t kMarkerSeconds = 6, kDecidedBallMode = 11;
// The miss tests: ball vector 9 short of the goal in phase 2, the owner's vector in phase 14,
// or the ball past the goal line.
constexpr uint32_t kPhaseShort = 2, kPhaseHeld = 14;
constexpr GuestVa kShortLimit = 0x2324AC, kHeldLimit = 0x2311E4, kPastLine = 0x2324A8;
constexpr GuestVa kCameraTaskName = 0x293F58, kReplayTaskName = 0x293F7C;

// The set-up's preset: a byte per set-up id 1..44 picks one of twenty case labels, each running
// one preset routine.
constexpr uint32_t kLastPresetIndex = 43;
constexpr GuestVa kPresetBytes = 0x0E86F7, kPresetCases = 0x0E86A7;
constexpr GuestVa kPresetLabels[20] = {0x0E8616, 0x0E8620, 0x0E8627, 0x0E862E, 0x0E8635, 0x0E863C, 0x0E8643,
                                       0x0E864A, 0x0E8651, 0x0E8658, 0x0E865F, 0x0E8666, 0x0E866D, 0x0E8674,
                                       0x0E867B, 0x0E8682, 0x0E8689, 0x0E8690, 0x0E8697, 0x0E869E};
constexpr GuestVa kPresetRoutines[20] = {
    gva::ShootoutCameraPreset0,  gva::ShootoutCameraPreset1,  gva::ShootoutCameraPreset2,  gva::ShootoutCameraPreset3,
    gva::ShootoutCameraPreset4,  gva::ShootoutCameraPreset5,  gva::ShootoutCameraPreset6,  gva::ShootoutCameraPreset7,
    gva::ShootoutCameraPreset8,  gva::ShootoutCameraPreset9,  gva::ShootoutCameraPreset10, gva::ShootoutCameraPreset11,
    gva::ShootoutCameraPreset12, gva::ShootoutCameraPreset13, gva::ShootoutCameraPreset14, gva::ShootoutCameraPreset15,
    gva::ShootoutCameraPreset16, gva::ShootoutCameraPreset17, gva::ShootoutCameraPreset18, gva::ShootoutCameraPreset9};

uint32_t side_score(Routine& rt, uint32_t side, GuestVa self) {
    return call_cdecl(rt, gva::GetSideScore, self, {side});
}

// The float a routine leaves on the x87 stack is at most the constant (unordered counts).
bool result_at_most(Routine& rt, GuestVa routine, std::initializer_list<uint32_t> args, GuestVa constant,
                    GuestVa self) {
    call_cdecl(rt, routine, self, args);
    return (rt.fcomp(K(constant)) & (kBelow | kEqual | kUnordered)) != 0;
}

// The kick is over without a goal.
bool kick_missed(Routine& rt, GuestVa self) {
    const uint32_t phase = call_cdecl(rt, gva::GetMatchPhase, self, {});
    if (phase == kPhaseShort && result_at_most(rt, gva::GetBallVec9X, {}, kShortLimit, self)) return true;
    if (phase == kPhaseHeld) {
        const GuestVa owner = call_cdecl(rt, gva::GetBallOwnerPlayer, self, {});
        if (owner != 0 && result_at_most(rt, gva::GetPlayerVec284X, {owner}, kHeldLimit, self)) return true;
    }
    rt.call(gva::GetBallX, self);
    return rt.fcomp(K(kPastLine)) == kAbove;
}

// After a kick of side: whether the other side leads by more than this side can still score,
// or this side by more than the other can.
bool shootout_decided(Routine& rt, uint32_t side, uint32_t other, const int32_t kicks[2], GuestVa self) {
    const int32_t diff = static_cast<int32_t>(side_score(rt, other, self) - side_score(rt, side, self));
    if (diff == 0) return false;
    int32_t left = static_cast<int32_t>(kKicksEach) - kicks[side];
    if (left < 0) left = 0;
    if (diff > left) return true;
    int32_t left_other = static_cast<int32_t>(kKicksEach) - kicks[other];
    // In sudden death side 1 still kicks after side 0 in the same pair.
    if (left_other <= 0) left_other = other == 1 ? 1 : 0;
    return -diff > left_other;
}
}  // namespace
}  // namespace guest

// (): the shoot-out cue, a clear board and the set-up's camera preset.
GUEST_FUNCTION(SetUpShootoutCameras, 0x0E85CF) {
    constexpr GuestVa self = gva::SetUpShootoutCameras;
    call_cdecl(*this, gva::UpdateMatchAudioCues, self, {kShootoutCue});
    call(gva::ClearShootoutBoard, self);
    const uint32_t index = load32(flow_block::kSetupId) - 1;
    GuestVa routine = gva::ShootoutCameraPreset9;
    if (index <= kLastPresetIndex) {
        const GuestVa label = load32(kPresetCases + 4 * load8(kPresetBytes + index));
        const int preset = case_index(label, kPresetLabels);
        if (preset < 0) {
            jump_indirect(label);
            return;
        }
        routine = kPresetRoutines[preset];
    }
    call(routine, self);
    ret();
}

// Task body, key 49.
GUEST_FUNCTION(PenaltyShootoutTask, 0x0E819E) {
    constexpr GuestVa self = gva::PenaltyShootoutTask;
    int32_t kicks[2] = {0, 0};
    uint32_t post_kick_wait = 0xFFFFFFFF;
    bool finished = false;

    call_cdecl(*this, gva::SetGameState, self, {kInPlay});
    call(gva::PlaceShootoutSlot10Players, self);
    call_cdecl(*this, gva::SetMatchSituation, self, {kSetUp});
    call(gva::SetUpShootoutCameras, self);
    call_cdecl(*this, gva::SetMatchSituation, self, {kKickInProgress});
    if (call_cdecl(*this, gva::GetFlowWordM, self, {}) != 0) {
        ret();
        return;
    }

    while (!finished) {
        for (uint32_t side = 0, other = 1; side < 2; ++side, --other) {
            call(gva::StateBReset, self);
            call(gva::StateBClear, self);
            task_wait(*this, 1, self);
            call_cdecl(*this, gva::StateBSetMode, self, {0});

            call_cdecl(*this, gva::PlaceBallAtShootoutSpot, self, {1});
            call_cdecl(*this, gva::PlayShootoutKickCue, self, {static_cast<uint32_t>(kicks[side]), side});
            call_cdecl(*this, gva::SetUpShootoutKick, self, {side});
            call_cdecl(*this, gva::SetFlowMarker, self, {refresh_rate() * kMarkerSeconds});
            call_cdecl(*this, gva::SetCameraShotDelay, self, {0});
            call_cdecl(*this, gva::SetPendingCameraShot, self, {gva::CameraShotFixedEndA});
            while (call_cdecl(*this, gva::GetMatchPhase, self, {}) != kKickUnderWay) {
                call(gva::CountDownFlowMarker, self);
                task_wait(*this, 1, self);
            }

            call_cdecl(*this, gva::SetMatchSituation, self, {kKickInProgress});
            while (call_cdecl(*this, gva::GetMatchSituation, self, {}) == kKickInProgress) {
                if (call_cdecl(*this, gva::DetectOutOfPlay, self, {}) == kGoalEvent) {
                    call_cdecl(*this, gva::SetMatchSituation, self, {kGoal});
                    call_cdecl(*this, gva::AddPeriodScore, self, {1, side, load32(flow_block::kMatchPeriod)});
                    call_cdecl(*this, gva::SetLastScoringSide, self, {side});
                    post_kick_wait = refresh_rate();
                    call_cdecl(*this, gva::SetMatchStat, self, {0, side, side_score(*this, side, self)});
                    call_cdecl(*this, gva::MarkShootoutKick, self, {static_cast<uint32_t>(kicks[side]), 1, side});
                    call_cdecl(*this, gva::PlayGoalCue, self, {side});
                    call_cdecl(*this, gva::ShowTimedSlot, self, {0, f32_bits(3.0f)});
                } else if (kick_missed(*this, self)) {
                    call_cdecl(*this, gva::SetMatchSituation, self, {kSetUp});
                    post_kick_wait = refresh_rate() * 2;
                    call_cdecl(*this, gva::MarkShootoutKick, self, {static_cast<uint32_t>(kicks[side]), 0, side});
                }
                task_wait(*this, 1, self);
            }

            task_wait(*this, post_kick_wait, self);
            call_cdecl(*this, gva::StateBSetMode, self, {5});
            if (call_cdecl(*this, gva::GetMatchSituation, self, {}) == kGoal) {
                call_cdecl(*this, gva::SetMatchSituation, self, {kGoalCamera});
                run_task(*this, kCameraTaskName, kCelebrationCameraKey, gva::PenaltyKickCameraTask, self);
            } else {
                call_cdecl(*this, gva::ResetNetRipples, self, {0});
            }
            call_cdecl(*this, gva::SetMatchSituation, self, {kKickInProgress});
            call_cdecl(*this, gva::ScreenEffectStartFull, self, {refresh_rate()});

            ++kicks[side];
            if (shootout_decided(*this, side, other, kicks, self)) {
                if (call_cdecl(*this, gva::StateBGetWord50, self, {}) == 1) {
                    call_cdecl(*this, gva::SetMatchSituation, self, {kReplay});
                    run_task(*this, kReplayTaskName, kReplayKey, gva::ActionReplayTask, self);
                }
                finished = true;
                side = 2;
                call_cdecl(*this, gva::SetBallModeVector, self, {kDecidedBallMode, 0, 0, 0});
            }
        }
    }
    ret();
}
