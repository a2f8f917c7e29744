#pragma once
// The screen framework's words: the screen shown and the one requested, the transition that runs
// before a requested screen opens, the overlay's two words, the buttons that repeat, and the
// per-frame step that opens a requested screen once its transition has run out.
#include <cstdint>

#include "host/core/translated.h"
#include "title/screens/screens_b_names.h"

namespace screens {
inline constexpr GuestVa kCurrentScreen = 0x28B398, kRequestedScreen = 0x343898, kScreenTransition = 0x343848;
inline constexpr GuestVa kOverlayMode = 0x34AEF0, kOverlayPhase = 0x36D0A8;
inline constexpr GuestVa kRepeatMask = 0x34A7F8, kConfirmChoice = 0x34AE10;
inline constexpr uint32_t kHalfSecond = 0x3F000000, kOneFrame = 0x3C888889;  // 0.5, 0.016666668
// The transition's lower bound and the frame step.
inline constexpr GuestVa kTransitionBound = 0x2311D8, kFrameStep = 0x23224C;
inline constexpr uint32_t kNoRequest = 0xFFFFFFFF;
}  // namespace screens

namespace guest {
// A requested screen opened when its transition runs out: held a frame at a time while the
// overlay takes names or nothing is requested; dropped while the overlay has another phase.
inline void step_screen_request(Routine& rt, GuestVa self) {
    using namespace screens;
    rt.fld_f32(kScreenTransition);
    if (rt.fcomp(K(kTransitionBound)) != kAbove) return;
    rt.fld_f32(kScreenTransition);
    rt.fsub(K(kFrameStep));
    rt.fstp_f32(kScreenTransition);
    rt.fld_f32(kScreenTransition);
    if ((rt.fcomp(K(kTransitionBound)) & (kBelow | kEqual)) == 0) return;
    if (load32(kOverlayMode) == 1 || load32(kRequestedScreen) == kNoRequest) {
        store32(kScreenTransition, kOneFrame);
    } else if (load32(kOverlayPhase) == 0) {
        push32(load32(kRequestedScreen));
        rt.call(gva::OpenScreen, self);
        pop_args(4);
    }
}
}  // namespace guest
