// The action replay after a goal or the shoot-out's deciding kick: the match tasks frozen, the
// replay recorder switched to playback and run frame by frame until it ends, the viewer skips it
// or 1,220 frames have passed; then the match situation restored and the match tasks resumed.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/marker_names.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/presentation_names.h"
#include "title/flow/presentation_steps.h"
#include "title/state/replay_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(AnySidePadPressed, 0x0B840E)
GUEST_EXTERN(ScreenEffectStartGrow, 0x15F512)

using namespace guest::presentation;

namespace guest {
namespace {
// The match tasks a replay freezes: the command trees and the match state.
constexpr uint32_t kMatchTaskKeys[3] = {30, 31, 40};
constexpr GuestVa kPlaybackScale = 0x2320EC;
constexpr uint32_t kPlaying = 1, kStopped = 0, kReplayKind = 2, kFrameLimit = 1220, kSkipSeconds = 2;
constexpr uint32_t kShotEnded = static_cast<uint32_t>(-2), kSkipMask = 0x41;
}  // namespace
}  // namespace guest

// Task body, key 50.
GUEST_FUNCTION(ActionReplayTask, 0x0E7F96) {
    constexpr GuestVa self = gva::ActionReplayTask;
    const uint32_t situation = call_cdecl(*this, gva::GetMatchSituation, self, {});
    call_cdecl(*this, gva::SetMarkersWord10, self, {0});
    int32_t countdown = static_cast<int32_t>(refresh_rate() * kSkipSeconds);
    uint32_t frames = 0;

    call_cdecl(*this, gva::StateBSetMode, self, {kPlaying});
    call_cdecl(*this, gva::StateBSetWord34, self, {call_cdecl(*this, gva::StateBGetWord14, self, {})});
    fld_f32(flow_block::kFrameStep);
    fmul(K(kPlaybackScale));
    call(gva::CrtFloatToInt, self);
    call_cdecl(*this, gva::StateBSetWord44, self, {f32_bits(static_cast<float>(static_cast<int32_t>(cpu.eax)))});
    uint32_t mode = call_cdecl(*this, gva::StateBGetMode, self, {});
    const uint32_t kind = call_cdecl(*this, gva::StateBGetWord04, self, {});

    for (uint32_t key : kMatchTaskKeys) call_cdecl(*this, gva::TaskSuspendByKey, self, {key});
    call_cdecl(*this, gva::SetCameraShotDelay, self, {0});
    call_cdecl(*this, gva::SetPendingCameraShot, self, {gva::CameraShotKickOff});

    if (kind == kReplayKind) {
        for (;;) {
            if (mode != kPlaying) break;
            if (call_cdecl(*this, gva::GetCameraShotResult, self, {}) == kShotEnded) break;
            task_wait(*this, 1, self);
            if (frames == kFrameLimit) break;
            if (--countdown < 0) {
                uint32_t skip;
                if (call_cdecl(*this, gva::CountControlledSidePlayers, self, {0}) != 0 &&
                    call_cdecl(*this, gva::CountControlledSidePlayers, self, {1}) != 0)
                    skip = call_cdecl(*this, gva::AnySidePadPressed, self, {kSkipMask});
                else
                    skip = call_cdecl(*this, gva::AnyPadStateMask, self, {kSkipMask});
                if (skip != 0) break;
                mode = call_cdecl(*this, gva::StateBGetMode, self, {});
                if (mode != kPlaying) break;
            }
            ++frames;
        }
        call_cdecl(*this, gva::StateBSetMode, self, {kStopped});
        call(gva::ScreenEffectStartGrow, self);
        call_cdecl(*this, gva::ResetNetRipples, self, {0});
    }

    call_cdecl(*this, gva::SetMatchSituation, self, {situation});
    call(gva::AdvanceScenePlacement, self);
    for (uint32_t key : kMatchTaskKeys) call_cdecl(*this, gva::TaskResumeByKey, self, {key});
    task_wait(*this, 1, self);
    ret();
}
