// The ball task and its step per tick. Each tick the task keeps the ball's old place, moves the
// ball, places its scene nodes and waits for the next tick; then the possession and phase tick
// counts go on by one. AdvanceBall is one guest routine whose four cases are labels reached
// through the title's tables by match phase: the free ball (a curled flight in closed form or a
// straight step with gravity, then the goal frame, the goal net and the ground in that order, the
// first contact placing the ball), the held ball and the rolled ball (their own file), and no
// movement. Every path ends by refreshing the ground point below the ball. Every call inside a
// routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/ball_gravity.h"
#include "title/match/state/ball_task_cases.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The flow's frame step and task wait, a family above this one; the math family's sine and cosine.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

namespace guest {
namespace {
using namespace match_block;
using namespace ball_task;

// The switch by phase 2..14: a byte per phase choosing one of four labels.
constexpr GuestVa kPhaseBytes = 0x095AD8, kCaseLabels = 0x095AC8;
constexpr GuestVa kLabels[] = {0x0951C4, 0x0955A5, 0x09574B, 0x095A8D};
constexpr uint32_t kLastPhaseIndex = 12;
constexpr GuestVa kWhole = 0x2311C8, kZero = 0x2311D8, kPlanSlack = 0x2311DC, kGroundLowering = 0x231210;
constexpr double kGroundPointHeight = 4.0;
constexpr uint32_t kFreeFlag = 0x40;

bool curled(uint32_t phase, uint32_t mode) {
    return (phase == 5 && (mode == 5 || mode == 6 || mode == 19)) || (phase == 2 && (mode == 14 || mode == 8)) ||
           (phase == 6 && mode == 20);
}

// The free ball: +0xC4 on by one, the countdown, the planned end of a phase-5 flight, the flight
// model, the contact tests.
void free_ball(Routine& rt, const Step& st) {
    const GuestVa self = st.self;
    const GuestVa n = st.local(0), k = st.local(4), w = st.local(8), e = st.local(12), s = st.local(16),
                  c = st.local(20), inv = st.local(24), p = st.local(28), q = st.local(32), arg = st.local(36);
    if (!advance_steps(rt, n)) return;
    if (static_cast<int32_t>(load32(kWord128)) > 0) store32(kWord128, load32(kWord128) - 1);
    const uint32_t mode = load32(st.mode);
    if (load32(st.phase) == 5 && mode != 5 && mode != 6 && mode != 19) {
        rt.fld_f32(kPlannedSteps);
        rt.fadd(K(kPlanSlack));
        if (rt.fcomp(loadf32(n)) == kBelow) {
            store32(st.phase, call_cdecl(rt, gva::SetMatchPhase, self, {2}));
            rt.call(gva::ReleaseSlot3And4Players, self);
        }
    }
    if (curled(load32(st.phase), mode)) {
        store32(k, load32(kCurlDamping));
        rt.fld_f32(kSideSpin);
        rt.fmul(loadf32(kSpinScale));
        rt.fstp_f32(w);
        // e = exp(n (-k)) on the double.
        rt.fld_f32(k);
        rt.fchs();
        rt.fmul(loadf32(n));
        rt.fstp_f64(arg);
        push32(load32(arg + 4));
        push32(load32(arg));
        rt.call(gva::CrtExp, self);
        pop_args(8);
        rt.fstp_f32(e);
        for (const bool sine : {true, false}) {
            rt.fld_f32(n);
            rt.fmul(loadf32(w));
            rt.fstp_f32(arg);
            push32(load32(arg));
            rt.call(sine ? gva::SinFast : gva::CosFast, self);
            pop_args(4);
            rt.fstp_f32(sine ? s : c);
        }
        // inv = 1 / (k k + w w)
        rt.fld_f32(k);
        rt.fmul(loadf32(k));
        rt.fld_f32(w);
        rt.fmul(loadf32(w));
        rt.faddp(1);
        rt.fdivr(K(kWhole));
        rt.fstp_f32(inv);
        // P = (inv (s (e w)) - inv (c (e k))) + inv k
        const auto inv_of = [&](GuestVa a, GuestVa b) {  // st(0) = inv (a (e b))
            rt.fld_f32(e);
            rt.fmul(loadf32(b));
            rt.fmul(loadf32(a));
            rt.fmul(loadf32(inv));
        };
        inv_of(s, w);
        inv_of(c, k);
        rt.fsubp(1);
        rt.fld_f32(inv);
        rt.fmul(loadf32(k));
        rt.faddp(1);
        rt.fstp_f32(p);
        // Q = (-(inv (s (e k))) - inv (c (e w))) + inv w
        inv_of(s, k);
        rt.fchs();
        inv_of(c, w);
        rt.fsubp(1);
        rt.fld_f32(inv);
        rt.fmul(loadf32(w));
        rt.faddp(1);
        rt.fstp_f32(q);
        // next.x = (vec2.x + vec8.x P) + vec8.z Q; next.z = (vec2.z - vec8.x Q) + vec8.z P
        rt.fld_f32(kVec8 + 0);
        rt.fmul(loadf32(p));
        rt.fadd(loadf32(kVec2 + 0));
        rt.fld_f32(kVec8 + 8);
        rt.fmul(loadf32(q));
        rt.faddp(1);
        rt.fstp_f32(st.next + 0);
        rt.fld_f32(kVec2 + 8);
        rt.fld_f32(kVec8 + 0);
        rt.fmul(loadf32(q));
        rt.fsubp(1);
        rt.fld_f32(kVec8 + 8);
        rt.fmul(loadf32(p));
        rt.faddp(1);
        rt.fstp_f32(st.next + 8);
        drift_height(rt, st);
        // vec9.x = vec8.x (c e) + vec8.z (s e); vec9.z = vec8.x (s (-e)) + vec8.z (c e)
        rt.fld_f32(c);
        rt.fmul(loadf32(e));
        rt.fmul(loadf32(kVec8 + 0));
        rt.fld_f32(s);
        rt.fmul(loadf32(e));
        rt.fmul(loadf32(kVec8 + 8));
        rt.faddp(1);
        rt.fstp_f32(kVec9 + 0);
        rt.fld_f32(e);
        rt.fchs();
        rt.fmul(loadf32(s));
        rt.fmul(loadf32(kVec8 + 0));
        rt.fld_f32(c);
        rt.fmul(loadf32(e));
        rt.fmul(loadf32(kVec8 + 8));
        rt.faddp(1);
        rt.fstp_f32(kVec9 + 8);
    } else {
        drift(rt, st);
    }
    call_cdecl(rt, gva::Vec3Copy, self, {st.prev, kVec0});
    for (const GuestVa test : {gva::CollideBallWithGoalFrame, gva::CollideBallWithGoalNet}) {
        if (call_cdecl(rt, test, self, {st.out, st.next, st.prev}) != 0) {
            call_cdecl(rt, gva::Vec3Copy, self, {kVec0, st.out});
            return;
        }
    }
    if (call_cdecl(rt, gva::ResolveBallGroundContact, self, {st.out, st.next, st.prev, 0}) != 0) {
        call_cdecl(rt, gva::Vec3Copy, self, {kVec0, st.out});
        return;
    }
    call_cdecl(rt, gva::Vec3Copy, self, {kVec0, st.next});
    if (call_cdecl(rt, gva::TestBallFlags, self, {kFreeFlag}) == 0) add_gravity(rt, st);
}
}  // namespace

bool ball_task::advance_steps(Routine& rt, GuestVa n) {
    rt.fld_f32(kStepsSinceAction);
    rt.fadd(K(kWhole));
    rt.fstp_f32(kStepsSinceAction);
    store32(n, load32(kStepsSinceAction));
    rt.fld_f32(n);
    return rt.fcomp(K(kZero)) != kEqual;
}

void ball_task::drift_height(Routine& rt, const Step& st) {
    rt.fld_f32(kVec0 + 4);
    rt.fadd(loadf32(kVec9 + 4));
    ball_gravity::push_gp(rt, gva::GetFrameStep, st.self);
    rt.faddp(1);
    rt.fstp_f32(st.next + 4);
}

void ball_task::drift(Routine& rt, const Step& st) {
    rt.fld_f32(kVec0 + 0);
    rt.fadd(loadf32(kVec9 + 0));
    rt.fstp_f32(st.next + 0);
    drift_height(rt, st);
    rt.fld_f32(kVec0 + 8);
    rt.fadd(loadf32(kVec9 + 8));
    rt.fstp_f32(st.next + 8);
}

void ball_task::add_gravity(Routine& rt, const Step& st) {
    ball_gravity::push_gv(rt, gva::GetFrameStep, st.self);
    rt.fadd(loadf32(kVec9 + 4));
    rt.fstp_f32(kVec9 + 4);
}
}  // namespace guest

using namespace match_block;

// (): the ball's step of this tick by the match phase, then its ground point.
GUEST_FUNCTION(AdvanceBall, 0x095156) {
    constexpr GuestVa self = gva::AdvanceBall;
    frame_enter(guest::ball_task::kFrameBytes);
    const GuestVa base = cpu.ebp - guest::ball_task::kFrameBytes;
    const guest::ball_task::Step st{cpu.ebp - 4, cpu.ebp - 8, cpu.ebp - 12, cpu.ebp - 28, cpu.ebp - 44, cpu.ebp - 60,
                                    base, self};
    store32(st.phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(st.owner, call_cdecl(*this, gva::GetBallOwner, self));
    store32(st.mode, call_cdecl(*this, gva::GetBallMode, self));
    const uint32_t index = load32(st.phase) - 2;
    if (index <= guest::kLastPhaseIndex) {
        const GuestVa label = jump_table_entry(guest::kCaseLabels, load8(guest::kPhaseBytes + index));
        switch (guest::case_index(label, guest::kLabels)) {
            case 0: guest::free_ball(*this, st); break;
            case 1: guest::ball_task::held_ball(*this, st); break;
            case 2: guest::ball_task::rolled_ball(*this, st); break;
            case 3: break;
            default: return jump_indirect(label);
        }
    }
    // The ground point: vec0 at the height 4.0 - c.
    const GuestVa ground = st.local(64);
    call_cdecl(*this, gva::Vec3Copy, self, {ground, call_cdecl(*this, gva::GetBallState, self)});
    fld(guest::kGroundPointHeight);
    fsub(K(guest::kGroundLowering));
    fstp_f32(ground + 4);
    call_cdecl(*this, gva::Vec3Copy, self, {call_cdecl(*this, gva::GetBallVec1, self), ground});
    frame_leave();
    ret();
}

// The ball task's body: one step per tick, without end.
GUEST_FUNCTION(RunBallTask, 0x09510C) {
    constexpr GuestVa self = gva::RunBallTask;
    frame_enter();
    for (;;) {
        call_cdecl(*this, gva::Vec3Copy, self, {kVec5, kVec0});
        call(gva::AdvanceBall, self);
        call(gva::UpdateBallSceneNodes, self);
        call_cdecl(*this, gva::TaskWait, self, {1});
        store32(kPossessionTicks, load32(kPossessionTicks) + 1);
        call(gva::IncPhaseChangeStamp, self);
    }
}
