// The camera views at run time: the view states made once with their own cameras, brought back
// to their table entries before each stretch of play, the glide of the title camera to a newly
// chosen view on the camera-select screen, and the re-centring of every view on a focus point.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/common/guest_conventions.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(TitleAlloc, 0x073D96)      // (tag, size, tag, ...) -> block or 0
GUEST_EXTERN(GetFrameStep, 0x0E9C77)    // -> st(0)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)    // (mask)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)
GUEST_EXTERN(TaskCreate, 0x12BBDA)      // (tag, key, value, entry, argument) -> task or 0

// Routines of the match code beside this family.
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)

using namespace camera_block;

namespace guest {
namespace {
using camera_steps::view_def;
using camera_steps::view_state;

// The game's state recorded, this frame's word and last frame's alike: match phase, game state,
// match situation, match period. Then the shot words: no per-frame shot function, no active
// camera record, nothing pending.
void record_state_and_clear_shots(Routine& rt, GuestVa self) {
    const GuestVa pairs[4][2] = {{gva::GetMatchPhase, kMatchPhase},
                                 {gva::GetGameState, kGameState},
                                 {gva::GetMatchSituation, kMatchSituation},
                                 {gva::GetMatchPeriod, kMatchPeriod}};
    for (const auto& [getter, word] : pairs) {
        store32(word, call_cdecl(rt, getter, self));
        store32(word + 4, load32(word));
    }
    store32(kShotFunction, 0);
    store32(kActiveRecord, 0xFFFFFFFF);
    store32(kShotCountdown, 0xFFFFFFFF);
    store32(kPendingShot, 0);
}

// View state i brought back to table entry i (passed by value: its 37 words copied onto the
// stack), and made the current view state when its id is the current view.
void reset_view(Routine& rt, uint32_t i, GuestVa self) {
    const GuestVa state = view_state(load32(kViewStates), i);
    camera_steps::reset_from_def(rt, state, i, self);
    if (load32(state + kStateId) == load32(kView)) store32(kCurrentViewState, state);
}

// The transition's step of a point: (target - point) x (one / length), per component.
void transition_step(Routine& rt, GuestVa step, GuestVa target, GuestVa point, GuestVa state) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(target + c);
        rt.fsub(loadf32(point + c));
        rt.fld(K(kOne));
        rt.fdiv(loadf32(state + kStateLength));
        rt.fmulp(1);
        rt.fstp_f32(step + c);
    }
}
}  // namespace
}  // namespace guest

// (): the first set-up, after the title camera exists: view 7, camera mode 1, the view-state
// array with one camera per view, each view reset, and the camera task. An array that cannot be
// allocated leaves the camera without views and without its task (the routines that walk the
// array skip while its word is 0).
GUEST_FUNCTION(CameraSetup, 0x098FB7) {
    constexpr GuestVa self = gva::CameraSetup;
    frame_enter(4);
    camera_steps::save_copy_registers();
    const GuestVa i = cpu.ebp - 4;
    store32(kView, kStartView);
    store32(kRequestedView, kStartView);
    store32(kShotView, kStartView);
    store32(kMode, 1);
    store32(kViewStates, call_cdecl(*this, gva::TitleAlloc, self,
                                    {0, load32(kViewDefCount) * kViewStateSize, 4, kAllocTagA, kAllocTagB, kAllocLine}));
    record_state_and_clear_shots(*this, self);
    if (load32(kViewStates) == 0) return camera_steps::restore_copy_registers(), frame_leave(), ret();
    for (store32(i, 0); load_s32(i) < load_s32(kViewDefCount); store32(i, load32(i) + 1)) {
        const GuestVa state = view_state(load32(kViewStates), load32(i));
        store32(state + kStateCamera,
                call_cdecl(*this, gva::CreateCamera, self, {load32(kDisplayWidth), load32(kDisplayHeight), 1}));
        reset_view(*this, load32(i), self);
    }
    if (call_cdecl(*this, gva::TaskCreate, self, {kTaskTag, kTaskKey, 0, gva::CameraTask, 0}) != 0)
        call_cdecl(*this, gva::SetGameFlags, self, {1});
    call_cdecl(*this, gva::ResetCameraShotSteps, self);
    camera_steps::restore_copy_registers();
    frame_leave();
    ret();
}

// (): before a stretch of play: the view from the front end's camera-view choice, camera mode 1,
// the game's state recorded, the shot words cleared and every view reset (its camera kept).
GUEST_FUNCTION(CameraReset, 0x098E76) {
    constexpr GuestVa self = gva::CameraReset;
    frame_enter(4);
    camera_steps::save_copy_registers();
    const GuestVa i = cpu.ebp - 4;
    store32(kView, load32(kViewChoice));
    store32(kRequestedView, load32(kView));
    store32(kShotView, load32(kView));
    store32(kMode, 1);
    record_state_and_clear_shots(*this, self);
    if (load32(kViewStates) != 0) {
        for (store32(i, 0); load_s32(i) < load_s32(kViewDefCount); store32(i, load32(i) + 1))
            reset_view(*this, load32(i), self);
    }
    call_cdecl(*this, gva::ResetCameraShotSteps, self);
    camera_steps::restore_copy_registers();
    frame_leave();
    ret();
}

// (state, then the table entry's 37 words by value): the state brought back to the entry. Fields
// not named keep their values.
GUEST_FUNCTION(ResetCameraViewState, 0x0A4680) {
    constexpr GuestVa self = gva::ResetCameraViewState;
    frame_enter();
    const GuestVa def = arg_addr(1);
    store32(arg32(0) + kStateId, load32(def + kDefId));
    camera_steps::add3(*this, arg32(0) + kStateEye, def + kDefEye, def + kDefExtraEye);
    camera_steps::add3(*this, arg32(0) + kStateLookAt, def + kDefLookAt, def + kDefExtraLookAt);
    camera_steps::add3(*this, arg32(0) + kStateUp, def + kDefUp, def + kDefExtraUp);
    call(gva::GetFrameStep, self);
    fmul(K(kFrameStepScale));
    fstp_f32(arg32(0) + kStateFollowGain);
    store32(arg32(0) + kStateFollowLimit, camera_steps::kF1);
    for (uint32_t field : {kStateFocus, kStateFocusStart, kStateEyeMotion, kStateLookAtMotion})
        camera_steps::set3(arg32(0) + field, 0, 0, 0);
    for (uint32_t w = 0; w < 4 * kScreenBoxWords; w += 4)
        store32(arg32(0) + kStateScreenBox + w, load32(def + kDefScreenBox + w));
    fild32(def + kDefLength);
    fstp_f32(arg32(0) + kStateLength);
    store32(arg32(0) + kStateSelectable, load32(def + kDefSelectable));
    camera_steps::set3(arg32(0) + kStateVelocity, 0, 0, 0);
    frame_leave();
    ret();
}

// (): one frame of the camera-select screen. A requested view change starts a transition to the
// requested view's state; while it runs, points A and B move by a step (the whole distance over
// the state's length) and the camera matrix is rebuilt, until the counter reaches length - 1: then
// the requested view is current. With flow word H set the transition takes a single step.
GUEST_FUNCTION(StepCameraViewTransition, 0x09875C) {
    constexpr GuestVa self = gva::StepCameraViewTransition;
    frame_enter();
    call_cdecl(*this, gva::ResetCameraShots, self);
    if (load32(kViewChange) != 0 && load32(kTransitionRunning) == 0) {
        store32(kTransitionRunning, 1);
        const GuestVa target = camera_steps::find_state(load32(kRequestedView));
        if (target != 0) {
            store32(kTransitionTarget, target);
            if (call_cdecl(*this, gva::GetFlowWordH, self) != 0)
                store32(kTransitionCounter, load32(target + kStateLength));
            transition_step(*this, kStepA, target + kStateEye, kPointA, target);
            transition_step(*this, kStepB, target + kStateLookAt, kPointB, target);
        }
    }
    if (load32(kTransitionTarget) != 0 && load32(kViewChange) != 0) {
        camera_steps::add3(*this, kPointA, kPointA, kStepA);
        camera_steps::add3(*this, kPointB, kPointB, kStepB);
        call_cdecl(*this, gva::UpdateCameraMatrix, self, {kBlock});
        // length - one <= counter; a NaN on either side does not end the transition.
        fld_f32(load32(kTransitionTarget) + kStateLength);
        fsub(K(kOne));
        if (fcomp(loadf32(kTransitionCounter)) & (kBelow | kEqual)) {
            store32(kTransitionCounter, 0);
            store32(kTransitionRunning, 0);
            store32(kViewChange, 0);
            store32(kView, load32(kRequestedView));
            const GuestVa current = camera_steps::find_state(load32(kView));
            if (current != 0) store32(kCurrentViewState, current);
        }
        fld_f32(kTransitionCounter);
        fadd(K(kOne));
        fstp_f32(kTransitionCounter);
        call_cdecl(*this, gva::UpdateCameraMatrix, self, {kBlock});
    }
    frame_leave();
    ret();
}

// (focus point): every view re-centred on the point's three floats.
GUEST_FUNCTION(SetCameraViewsFocus, 0x0A1DDA) {
    frame_enter();
    const GuestVa focus = arg32(0);
    call_cdecl(*this, gva::UpdateCameraViews, gva::SetCameraViewsFocus,
               {load32(focus + 0), load32(focus + 4), load32(focus + 8)});
    frame_leave();
    ret();
}

// (x, y, z): all 24 views, whatever the table's count: focus (and the frame's start focus) at the
// point, focus step and velocity cleared, eye and look-at point at the point plus the table's
// offsets, then aimed.
GUEST_FUNCTION(UpdateCameraViews, 0x0A1E1C) {
    constexpr GuestVa self = gva::UpdateCameraViews;
    frame_enter(0x1C);
    const GuestVa a = cpu.ebp - 0x0C, b = cpu.ebp - 0x18, i = cpu.ebp - 0x1C;
    if (load32(kViewStates) == 0) return frame_leave(), ret();
    for (store32(i, 0); load32(i) < kViews; store32(i, load32(i) + 1)) {
        const GuestVa s = view_state(load32(kViewStates), load32(i));
        camera_steps::copy3(s + kStateFocusStart, arg_addr(0));
        camera_steps::copy3(s + kStateFocus, arg_addr(0));
        camera_steps::set3(s + kStateFocusStep, 0, 0, 0);
        camera_steps::set3(s + kStateVelocity, 0, 0, 0);
        call_cdecl(*this, gva::FindCameraViewDef, self, {load32(i), a});
        call_cdecl(*this, gva::GetCameraViewDefPoint, self, {load32(i), b});
        camera_steps::add3(*this, s + kStateEye, arg_addr(0), a);
        camera_steps::add3(*this, s + kStateLookAt, arg_addr(0), b);
        call_cdecl(*this, gva::AimCameraView, self, {s});
    }
    frame_leave();
    ret();
}
