#pragma once
// The skeleton every camera shot handler runs, and the small description of one handler. A
// handler gives back the camera record of the step being played, takes a new one and makes it the
// active record, fills a step of its view and length (with points of its own where it places the
// camera), lays a four-point path from the camera's points A and B to the view's eye and target,
// records the view in the shot view word and queues the step as step 0 of a new shot.
//
// The step lives in the handler's frame and starts as zeros, so the vectors a handler does not
// place are zero in the ring. A view without a view state ends the handler after it gave back the
// record it took: there is no view to lay the path to. Each call pushes the handler's own entry as
// its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/camera/records/records_names.h"
#include "title/camera/shots/shots_names.h"
#include "title/common/guest_conventions.h"

namespace guest::shots {
using namespace ::camera_block;

// The frame: the step (100 bytes) and four vectors of scratch below it.
inline constexpr uint32_t kLocals = kStepSize + 4 * 12;
// The view a description names when it takes the current or the requested view word, or the
// handler's arguments (a view and a length).
inline constexpr int32_t kCurrentView = -1, kRequestedViewWord = -2, kArgView = -3, kArgLength = -3;
// The view of the placed shots, whose points the ring gives to that view when it plays the step.
inline constexpr int32_t kPlacedView = 2;

// What one run of a handler keeps: its entry, its frame's step and scratch vectors, the view and
// length it settles, and the player or record addresses its rules find. A view or length a rule's
// step chose (choose_view, choose_length) is taken as it is, whatever integer it is: only the
// description's own view and length can name a word to read (the current or requested view word,
// the handler's arguments).
struct Shot {
    GuestVa self;
    GuestVa step;
    int32_t view;
    int32_t length;
    GuestVa p, q;
    bool view_chosen = false, length_chosen = false;
    GuestVa local(uint32_t n) const { return step - 12 * (n + 1); }
    void choose_view(int32_t v) {
        view = v;
        view_chosen = true;
    }
    void choose_length(int32_t v) {
        length = v;
        length_chosen = true;
    }
};

// The pair of the game's state a guarded handler waits on: it acts only in a camera frame in which
// the two words differ.
enum class Guard { kNone, kSituation, kBallMode, kView7 };

using Hook = bool (*)(Routine&, Shot&);  // false ends the handler where it stands
using Step = void (*)(Routine&, Shot&);

struct ShotRule {
    Guard guard = Guard::kNone;
    int32_t view = kCurrentView;  // an id, kCurrentView, kRequestedViewWord or kArgView, unless a step chooses
    int32_t length = 1;           // a count or kArgLength, unless a step chooses
    bool marks = false;        // SetCameraWord924(-1) after the record is made active (and `choose` ran)
    Hook before = nullptr;     // before the guard: what the handler reads first
    Step released = nullptr;   // between giving back the playing record and taking one
    Step choose = nullptr;     // after the record is active: the view and length chosen
    Step place = nullptr;      // after the step is filled: the step's own eye, target and up vector
    bool follows = false;      // the path's ends linked to the camera's points and the view's
    Step after = nullptr;      // once the step is queued: a follow-up shot
};

inline int32_t word_view(int32_t view) {
    if (view == kCurrentView) return load_s32(kView);
    if (view == kRequestedViewWord) return load_s32(kRequestedView);
    if (view == kArgView) return static_cast<int32_t>(arg32(0));
    return view;
}

// Gives back the playing step's record and takes one into the step; false when none is free.
inline bool take_record(Routine& rt, Shot& s, Step released) {
    call_cdecl(rt, gva::FreeCameraRecord, s.self, {kRingSlots + kStepRecord + kStepSize * load32(kRingRead)});
    if (released) released(rt, s);
    call_cdecl(rt, gva::TakeCameraRecord, s.self, {s.step + kStepRecord});
    if (load_s32(s.step + kStepRecord) == -1) return false;
    call_cdecl(rt, gva::SetActiveCameraRecord, s.self, {load32(s.step + kStepRecord)});
    return true;
}

// The step's view, length, kind and state; false (the record given back) when the view has none.
inline bool fill_step(Routine& rt, const Shot& s) {
    store32(s.step + kStepView, static_cast<uint32_t>(s.view));
    store32(s.step + kStepLength, static_cast<uint32_t>(s.length));
    store32(s.step + kStepKind, static_cast<uint32_t>(kStepRecordPath));
    store32(s.step + kStepSource, static_cast<uint32_t>(kSourceView));
    store32(s.step + kStepViewState,
            call_cdecl(rt, gva::FindCameraViewState, s.self, {static_cast<uint32_t>(s.view)}));
    store32(s.step + kStepElapsed, 0);
    if (load32(s.step + kStepViewState) != 0) return true;
    call_cdecl(rt, gva::FreeCameraRecord, s.self, {s.step + kStepRecord});
    return false;
}

// SetCameraRecordPath4(A, B, C, the view's eye, target and up, the record, the length).
inline void lay_path(Routine& rt, const Shot& s) {
    const GuestVa state = load32(s.step + kStepViewState);
    push32(load32(s.step + kStepLength));
    push32(load32(s.step + kStepRecord));
    for (uint32_t k = 9; k-- > 0;) push32(load32(state + kStateEye + 4 * k));
    for (uint32_t k = 9; k-- > 0;) push32(load32(kPointA + 4 * k));
    rt.call(gva::SetCameraRecordPath4, s.self);
    pop_args(80);
}

// The path's ends follow camera points A and B and the eye and target of view v's state.
inline void link_path(Routine& rt, const Shot& s) {
    const uint32_t r = load32(s.step + kStepRecord);
    const GuestVa v = load32(kViewStates) + kViewStateSize * static_cast<uint32_t>(s.view);
    call_cdecl(rt, gva::SetCameraRecordFollow, s.self, {r, 1});
    call_cdecl(rt, gva::SetCameraRecordEyeStartSource, s.self, {r, kPointA});
    call_cdecl(rt, gva::SetCameraRecordEyeEndSource, s.self, {r, v + kStateEye});
    call_cdecl(rt, gva::SetCameraRecordLookStartSource, s.self, {r, kPointB});
    call_cdecl(rt, gva::SetCameraRecordLookEndSource, s.self, {r, v + kStateLookAt});
}

// The shot view word, then QueueCameraShotStep(the step's 25 words, 0).
inline void queue_step(Routine& rt, const Shot& s) {
    store32(kShotView, load32(load32(s.step + kStepViewState) + kStateId));
    push32(0);
    for (uint32_t k = kStepSize / 4; k-- > 0;) push32(load32(s.step + 4 * k));
    rt.call(gva::QueueCameraShotStep, s.self);
    pop_args(kStepSize + 4);
}

inline bool guard_met(Guard g) {
    switch (g) {
        case Guard::kSituation: return load32(kPrevMatchSituation) != load32(kMatchSituation);
        case Guard::kBallMode: return load32(kPrevBallMode) != load32(kBallMode);
        case Guard::kView7: return load_s32(kView) == 7;
        case Guard::kNone: break;
    }
    return true;
}

// The handler: the frame opened (the step and scratch cleared), the description run, the frame
// closed.
inline void run_shot(Routine& rt, const ShotRule& r, GuestVa self) {
    frame_enter(kLocals);
    Shot s{self, cpu.ebp - kStepSize, r.view, r.length, 0, 0};
    for (uint32_t k = 0; k < kLocals; k += 4) store32(cpu.ebp - kLocals + k, 0);
    [&] {
        if (r.before && !r.before(rt, s)) return;
        if (!guard_met(r.guard)) return;
        if (!take_record(rt, s, r.released)) return;
        if (r.choose) r.choose(rt, s);
        if (r.marks) call_cdecl(rt, gva::SetCameraWord924, self, {0xFFFFFFFF});
        if (!s.view_chosen) s.view = word_view(r.view);
        if (!s.length_chosen && r.length == kArgLength) s.length = static_cast<int32_t>(arg32(1));
        if (!fill_step(rt, s)) return;
        if (r.place) r.place(rt, s);
        lay_path(rt, s);
        if (r.follows) link_path(rt, s);
        queue_step(rt, s);
        if (r.after) r.after(rt, s);
    }();
    frame_leave();
    ret();
}

// Small steps of the rules: a vector of three float patterns; x87 compares of a float against the
// math core's zero.
inline void set3(GuestVa dst, uint32_t x, uint32_t y, uint32_t z) {
    store32(dst + 0, x);
    store32(dst + 4, y);
    store32(dst + 8, z);
}
inline constexpr uint32_t kUp[3] = {float_arg(0.0f), float_arg(1.0f), float_arg(0.0f)};
inline void set_up(const Shot& s) { set3(s.step + kStepUp, kUp[0], kUp[1], kUp[2]); }
// The step's eye and target at fixed points, and the up vector (0, 1, 0).
inline void set_points(const Shot& s, float ex, float ey, float ez, float tx, float ty, float tz) {
    set3(s.step + kStepEye, float_arg(ex), float_arg(ey), float_arg(ez));
    set3(s.step + kStepLookAt, float_arg(tx), float_arg(ty), float_arg(tz));
    set_up(s);
}
// A player record p seen from along its vector at +348 scaled by the float at `reach`: m = (v.x
// reach, 0, v.z reach) in scratch vector 0, eye (p.x + m.x, eye_y, p.z + m.z), target (p.x,
// target_y, p.z).
inline void look_along_vec348(Routine& rt, const Shot& s, GuestVa reach, float eye_y, float target_y) {
    constexpr uint32_t kPosition = 236, kVec348 = 348;
    const GuestVa m = s.local(0), pos = s.p + kPosition;
    rt.fld_f32(s.p + kVec348);
    rt.fmul(K(reach));
    rt.fstp_f32(m);
    store32(m + 4, float_arg(0.0f));
    rt.fld_f32(s.p + kVec348 + 8);
    rt.fmul(K(reach));
    rt.fstp_f32(m + 8);
    rt.fld_f32(pos);
    rt.fadd(loadf32(m));
    rt.fstp_f32(s.step + kStepEye);
    store32(s.step + kStepEye + 4, float_arg(eye_y));
    rt.fld_f32(pos + 8);
    rt.fadd(loadf32(m + 8));
    rt.fstp_f32(s.step + kStepEye + 8);
    set3(s.step + kStepLookAt, load32(pos), float_arg(target_y), load32(pos + 8));
    set_up(s);
}
inline bool below_zero(Routine& rt, GuestVa f) {
    rt.fld_f32(f);
    return rt.fcomp(K(kZero)) == kBelow;
}
inline bool above_zero(Routine& rt, GuestVa f) {
    rt.fld_f32(f);
    return rt.fcomp(K(kZero)) == kAbove;
}
// *f = *f x the float at k.
inline void scale_by(Routine& rt, GuestVa f, GuestVa k) {
    rt.fld_f32(f);
    rt.fmul(K(k));
    rt.fstp_f32(f);
}
}  // namespace guest::shots
