// The tasks of a period's end and of the break after it: the end of the goal-celebration camera,
// the end-of-period cue and a four-second hold; then the break's camera fly-bys until the viewer
// presses a button, and the cue of the next period.
// Mend over the title: a fly-by that ends by itself is started again, and one that ends within
// the frame it started (a set-up without a fly-by path) would spin without a wait and freeze the
// host; such a fly-by waits one frame before the next start.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/case_labels.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/presentation_names.h"
#include "title/flow/presentation_steps.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(StartScreenEffect, 0x16090E)

using namespace guest::presentation;

namespace guest {
namespace {
constexpr uint32_t kLastCuedPeriod = 3;
// PeriodEndTask: the period's case and the cue kind of each case label.
constexpr GuestVa kEndCases = 0x0E7926;
constexpr GuestVa kEndLabels[4] = {0x0E78E3, 0x0E78EF, 0x0E78FB, 0x0E7907};
constexpr uint32_t kEndCues[4] = {1, 3, 5, 7};
// PeriodBreakTask: the period's case; every case label raises the break overlay.
constexpr GuestVa kBreakCases = 0x0E7A3D;
constexpr GuestVa kBreakLabels[4] = {0x0E7972, 0x0E797E, 0x0E798A, 0x0E7996};
constexpr uint32_t kFlyByAnswered = 0xFFFFFFFF, kFollowCamera = 4, kHoldSeconds = 4;
}  // namespace
}  // namespace guest

// Task body, key 11.
GUEST_FUNCTION(PeriodEndTask, 0x0E7877) {
    constexpr GuestVa self = gva::PeriodEndTask;
    const uint32_t period = call_cdecl(*this, gva::GetMatchPeriod, self, {});
    end_celebration_camera(*this, self);
    if (period <= kLastCuedPeriod) {
        const GuestVa label = load32(kEndCases + 4 * period);
        const int kind = case_index(label, kEndLabels);
        if (kind < 0) {
            jump_indirect(label);
            return;
        }
        call_cdecl(*this, gva::UpdateMatchAudioCues, self, {kEndCues[kind]});
    }
    task_wait(*this, refresh_rate() * kHoldSeconds, self);
    ret();
}

// Task body, key 12.
GUEST_FUNCTION(PeriodBreakTask, 0x0E7936) {
    constexpr GuestVa self = gva::PeriodBreakTask;
    const uint32_t period = call_cdecl(*this, gva::GetMatchPeriod, self, {});
    store32(kButtonPrompt, 0);
    if (period <= kLastCuedPeriod) {
        const GuestVa label = load32(kBreakCases + 4 * period);
        if (case_index(label, kBreakLabels) < 0) {
            jump_indirect(label);
            return;
        }
        store32(kOverlayWord, 1);
    }
    call(gva::InitCameraRecords, self);
    call(gva::ResetCameraShots, self);
    call(gva::StartScreenEffect, self);
    for (;;) {
        call(gva::ResetCameraPath, self);
        mark_no_wait();
        if (call_cdecl(*this, gva::RunCameraPathFlyBy, self, {}) == kFlyByAnswered) break;
        if (no_frame_passed()) task_wait(*this, 1, self);
    }
    store32(kOverlayWord, 0);
    call(gva::ResetCameraPath, self);
    call_cdecl(*this, gva::SetCameraMode, self, {kFollowCamera});
    call(gva::StartScreenEffect, self);
    task_wait(*this, 1, self);
    if (period <= 2) call_cdecl(*this, gva::UpdateMatchAudioCues, self, {2 * period + 2});
    ret();
}
