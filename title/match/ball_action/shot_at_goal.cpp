// Target 0x08FDC5 of the ball action routine: the shot at goal. The column shot target picks the
// point at the attacked goal, the flight takes a whole number of steps at the shot speed, the ball
// gets the curled flight's drag and turn rate and a side spin by the part of the player's model
// that struck it; then the curl launch. Beside it the curl launch, which the curled kick shares:
// the launch velocity solved in closed form so that the slowing, turning ball covers the offset
// in exactly N steps.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/ball_action/ball_action_bodies.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The game flow's frame step, a family above this one; the math family's routines.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

namespace guest {
namespace {
using namespace match_block;

constexpr GuestVa kShotSpeed = 0x232004, kOne = 0x2311C8, kTurnRate = 0x231268, kDrag = 0x232000,
                  kSpinMirror = 0x231228, kGravity = 0x23202C, kGravityWeight = 0x23120C, kZero = 0x2311D8;
constexpr uint32_t kLeftSpinBits = 0x42A00000, kRightSpinBits = 0xC2A00000;  // 80.0, -80.0

// Locals of the curl launch, above those of the bodies that run it (0..63).
constexpr uint32_t kSolveA = 64, kSolveB = 68, kSolveE = 72, kSolveK = 76, kSolveBe = 80, kSolveAe = 84,
                   kSolveBn = 88, kSolveSin = 92, kSolveCos = 96, kSolveP = 100, kSolveQ = 104, kSolveG = 108,
                   kSolveShare = 112, kSolveV = 116, kSolveTail = 132;

// st(0) = SinFast or CosFast of the float in `angle`.
void trig(Routine& rt, const ball_action::Frame& f, GuestVa routine, GuestVa angle) {
    push32(load32(angle));
    rt.call(routine, f.self);
    pop_args(4);
}
}  // namespace

void ball_action::curl_rates(Routine& rt, const Frame& f) {
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(kTurnRate));
    rt.fstp_f32(kSpinScale);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(loadf32(kSpinScale));
    rt.fstp_f32(kSpinScale);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(kDrag));
    rt.fstp_f32(kCurlDamping);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(loadf32(kCurlDamping));
    rt.fstp_f32(kCurlDamping);
}

void ball_action::mirror_spin(Routine& rt, const Frame& f) {
    if (call_cdecl(rt, gva::PlayerAnimFlag10Set, f.self, {f.player}) != 0) {
        rt.fld_f32(kSideSpin);
        rt.fmul(K(kSpinMirror));
        rt.fstp_f32(kSideSpin);
    }
}

void ball_action::solve_curl_launch(Routine& rt, const Frame& f, GuestVa d, GuestVa n) {
    const GuestVa a = f.local(kSolveA), b = f.local(kSolveB), e = f.local(kSolveE), k = f.local(kSolveK),
                  be = f.local(kSolveBe), ae = f.local(kSolveAe), bn = f.local(kSolveBn), sn = f.local(kSolveSin),
                  cs = f.local(kSolveCos), p = f.local(kSolveP), q = f.local(kSolveQ), g = f.local(kSolveG),
                  share = f.local(kSolveShare), v = f.local(kSolveV), tail = f.local(kSolveTail);
    store32(a, load32(kCurlDamping));
    rt.fld_f32(kSpinScale);
    rt.fmul(loadf32(kSideSpin));
    rt.fstp_f32(b);
    // e = exp(-a N), the argument a double.
    rt.fld_f32(a);
    rt.fchs();
    rt.fmul(loadf32(n));
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    rt.call(gva::CrtExp, f.self);
    pop_args(8);
    rt.fstp_f32(e);
    // k = u / (a a + b b)
    rt.fld_f32(a);
    rt.fmul(loadf32(a));
    rt.fld_f32(b);
    rt.fmul(loadf32(b));
    rt.faddp(1);
    const bool flat = rt.st(0) == 0.0;
    rt.fdivr(K(kOne));
    rt.fstp_f32(k);
    rt.fld_f32(b);
    rt.fmul(loadf32(e));
    rt.fstp_f32(be);
    rt.fld_f32(a);
    rt.fmul(loadf32(e));
    rt.fstp_f32(ae);
    rt.fld_f32(b);
    rt.fmul(loadf32(n));
    rt.fstp_f32(bn);
    // out = [-](sin(bN) sf k) - cos(bN) cf k + last k, the sine and cosine asked afresh and each
    // product with them kept.
    const auto integral = [&](GuestVa sf, GuestVa cf, bool negate, GuestVa last, GuestVa out) {
        trig(rt, f, gva::SinFast, bn);
        rt.fmul(loadf32(sf));
        rt.fstp_f32(sn);
        trig(rt, f, gva::CosFast, bn);
        rt.fmul(loadf32(cf));
        rt.fstp_f32(cs);
        rt.fld_f32(sn);
        rt.fmul(loadf32(k));
        if (negate) rt.fchs();
        rt.fld_f32(cs);
        rt.fmul(loadf32(k));
        rt.fsubp(1);
        rt.fld_f32(last);
        rt.fmul(loadf32(k));
        rt.faddp(1);
        rt.fstp_f32(out);
    };
    integral(be, ae, false, a, p);  // P = sin(bN) be k - cos(bN) ae k + a k
    integral(ae, be, true, b, q);   // Q = -(sin(bN) ae k) - cos(bN) be k + b k
    // P P + Q Q, kept on the stack for both horizontal components.
    const auto norm = [&] {
        rt.fld_f32(p);
        rt.fmul(loadf32(p));
        rt.fld_f32(q);
        rt.fmul(loadf32(q));
        rt.faddp(1);
    };
    // vz = (Q Dx + P Dz) / (P P + Q Q)
    rt.fld_f32(q);
    rt.fmul(loadf32(d + 0));
    rt.fld_f32(p);
    rt.fmul(loadf32(d + 8));
    rt.faddp(1);
    norm();
    rt.fdivp(1);
    rt.fstp_f32(v + 8);
    // vy = Dy / N (kept) - step (step K kept) K' N
    rt.fld_f32(d + 4);
    rt.fdiv(loadf32(n));
    rt.fstp_f32(share);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(kGravity));
    rt.fstp_f32(g);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(loadf32(g));
    rt.fmul(K(kGravityWeight));
    rt.fmul(loadf32(n));
    rt.fsubr(loadf32(share));
    rt.fstp_f32(v + 4);
    // vx = (P Dx - Q Dz) / (P P + Q Q)
    rt.fld_f32(p);
    rt.fmul(loadf32(d + 0));
    rt.fld_f32(q);
    rt.fmul(loadf32(d + 8));
    rt.fsubp(1);
    norm();
    rt.fdivp(1);
    rt.fstp_f32(v + 0);
    // A flight of no whole step, or with neither drag nor turn, leaves the ball at rest: the
    // divisions would give velocities that are not finite, which the flight code spreads into the
    // ball's position.
    rt.fld_f32(n);
    const bool whole = (rt.fcomp(K(kZero)) & kAbove) != 0;
    if (flat || !whole) {
        for (uint32_t c = 0; c < 12; c += 4) store32(v + c, 0);
    }
    call_cdecl(rt, gva::Vec4Set, f.self, {kVec9, load32(v + 0), load32(v + 4), load32(v + 8)});
    call_cdecl(rt, gva::Vec3Copy, f.self, {kVec8, kVec9});
    call_cdecl(rt, gva::SetBallWord120, f.self, {0});
    call_cdecl(rt, gva::SetBallFC4, f.self, {0});
    rt.fld_f32(n);
    rt.fsub(K(kOne));
    rt.fstp_f32(tail);
    call_cdecl(rt, gva::SetBallFC8, f.self, {load32(tail)});
    call_cdecl(rt, gva::UpdateBallSpin, f.self);
}

void ball_action::whole_steps(Routine& rt, const Frame& f, GuestVa len, GuestVa speed, GuestVa n) {
    rt.fld_f32(len);
    rt.fdiv(loadf32(speed));
    rt.fadd(K(kOne));
    rt.call(gva::CrtFloatToInt, f.self);
    store32(n, cpu.eax);
    rt.fild32(n);
    rt.fstp_f32(n);
}

// s = step K; the column target; D = vec6 - vec0, L = |D|; N = trunc(L / s + u); the rates and the
// spin of the contact part; the curl launch.
void ball_action::shot_at_goal(Routine& rt, const Frame& f) {
    const GuestVa d = f.local(0), s = f.local(16), len = f.local(20), n = f.local(24);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(kShotSpeed));
    rt.fstp_f32(s);
    call_cdecl(rt, gva::ChooseColumnShotTarget, f.self, {f.player});
    call_cdecl(rt, gva::Vec3Sub, f.self, {d, kVec6, kVec0});
    call_cdecl(rt, gva::Vec3Length, f.self, {d});
    rt.fstp_f32(len);
    whole_steps(rt, f, len, s, n);
    curl_rates(rt, f);
    const int32_t part = static_cast<int32_t>(f.part);
    if (part == 19 || part == 20) {
        store32(kSideSpin, kLeftSpinBits);
        mirror_spin(rt, f);
    } else if (part == 15 || part == 16) {
        store32(kSideSpin, kRightSpinBits);
        mirror_spin(rt, f);
    } else {
        store32(kSideSpin, 0);
    }
    solve_curl_launch(rt, f, d, n);
}
}  // namespace guest
