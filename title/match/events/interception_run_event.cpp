// Event 167: a running player's movement for the coming frames, set so that it cuts off the
// nearest opponent. The meeting time t solves |o + t v - p| = s t in the ground plane (o the
// opponent's part 0, v its movement per frame, p the player, s its speed): with two roots of
// opposite signs the larger, of the same sign the smaller unless it is not above zero. The player
// steers straight at the meeting point when it is near enough and not too far off its direction
// H, else runs on along H. Each call pushes the handler's own entry as its return address.
//
// Two cases the title leaves open take the run along H: no opponent at all (there is no model to
// read a part of), and a discriminant that is not a number (the title's steering test, "not below
// zero", would let it steer on NaN values).
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/events/strike_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// Routines of families above this one: the run-time's square root of a float.
GUEST_EXTERN(SqrtF, 0x0710A0)
// The math family's angles and scaling.
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(Vec3Scale, 0x06E672)

using namespace player_record;
using guest::anim_event::param;
using guest::anim_event::push_st0;

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8, kDenFactor = 0x2311DC, kDiscFactor = 0x231280, kNumFactor = 0x231228,
                  kAngleLimit = 0x231F88, kSlowFactor = 0x231F8C;
constexpr uint32_t kSlowFlagA = 0x2000000, kSlowFlagB = 0x800000;
constexpr int32_t kLowLevel = 1;

// The handler's locals below its frame.
struct RunLocals {
    GuestVa p, o, v, m, d, u, s, a, b, c, disc, t1, t2, t, dist, ang;
    explicit RunLocals(GuestVa ebp)
        : p(ebp - 16), o(ebp - 32), v(ebp - 48), m(ebp - 64), d(ebp - 80), u(ebp - 96), s(ebp - 100),
          a(ebp - 104), b(ebp - 108), c(ebp - 112), disc(ebp - 116), t1(ebp - 120), t2(ebp - 124), t(ebp - 128),
          dist(ebp - 132), ang(ebp - 136) {}
    static constexpr uint32_t kBytes = 136;
};

// st(0) = component c of o less that of p (x 0, z 8).
void offset(Routine& rt, const RunLocals& l, uint32_t c) {
    rt.fld_f32(l.o + c);
    rt.fsub(loadf32(l.p + c));
}

// A, B, C and the discriminant D = B B - K3 A C, each kept as a float.
void quadratic(Routine& rt, const RunLocals& l) {
    rt.fld_f32(l.v + 0);
    rt.fmul(loadf32(l.v + 0));
    rt.fld_f32(l.v + 8);
    rt.fmul(loadf32(l.v + 8));
    rt.faddp(1);
    rt.fld_f32(l.s);
    rt.fmul(loadf32(l.s));
    rt.fsubp(1);
    rt.fstp_f32(l.a);
    offset(rt, l, 0);
    rt.fmul(loadf32(l.v + 0));
    offset(rt, l, 8);
    rt.fmul(loadf32(l.v + 8));
    rt.faddp(1);
    rt.fadd_to(0);
    rt.fstp_f32(l.b);
    offset(rt, l, 0);
    offset(rt, l, 0);
    rt.fmulp(1);
    offset(rt, l, 8);
    offset(rt, l, 8);
    rt.fmulp(1);
    rt.faddp(1);
    rt.fstp_f32(l.c);
    rt.fld_f32(l.b);
    rt.fmul(loadf32(l.b));
    rt.fld_f32(kDiscFactor);
    rt.fmul(loadf32(l.a));
    rt.fmul(loadf32(l.c));
    rt.fsubp(1);
    rt.fstp_f32(l.disc);
}

// t from the two roots (K4 B +- sqrt D) / (K2 A), the square root taken for each.
void meeting_time(Routine& rt, const RunLocals& l, GuestVa self) {
    for (const bool plus : {true, false}) {
        rt.fld_f32(kNumFactor);
        rt.fmul(loadf32(l.b));
        push32(load32(l.disc));
        rt.call(gva::SqrtF, self);
        pop_args(4);
        if (plus) rt.faddp(1);
        else rt.fsubp(1);
        rt.fld_f32(kDenFactor);
        rt.fmul(loadf32(l.a));
        rt.fdivp(1);
        rt.fstp_f32(plus ? l.t1 : l.t2);
    }
    const auto not_above_zero = [&](GuestVa va) {
        rt.fld_f32(va);
        return (rt.fcomp(K(kZero)) & (kBelow | kEqual | kUnordered)) != 0;
    };
    rt.fld_f32(l.t1);
    rt.fmul(loadf32(l.t2));
    GuestVa root;
    if (rt.fcomp(K(kZero)) & (kBelow | kEqual | kUnordered)) {
        rt.fld_f32(l.t1);
        root = rt.fcomp(loadf32(l.t2)) == kAbove ? l.t1 : l.t2;
    } else {
        rt.fld_f32(l.t1);
        if (rt.fcomp(loadf32(l.t2)) != kBelow)
            root = not_above_zero(l.t2) ? l.t1 : l.t2;
        else
            root = not_above_zero(l.t1) ? l.t2 : l.t1;
    }
    store32(l.t, load32(root));
}
}  // namespace
}  // namespace guest

// p4 the distance limit, p5 the speed factor (floats).
GUEST_FUNCTION(OnAnimEvent167, 0x08CB58) {
    using guest::RunLocals;
    constexpr GuestVa self = gva::OnAnimEvent167;
    frame_enter(RunLocals::kBytes);
    const RunLocals l(cpu.ebp);
    const GuestVa p = guest::anim_event::owner(*this, self);
    if (call_cdecl(*this, gva::IsPlayer, self, {p}) == 0) {
        return guest::anim_event::leave_zero();
    }
    fld_f32(p + kSpeed);
    fmul(loadf32(guest::anim_event::param_va(5)));
    fstp_f32(l.s);
    if (call_cdecl(*this, gva::ObjTestFlags, self, {p, guest::kSlowFlagA}) != 0 ||
        call_cdecl(*this, gva::ObjTestFlags, self, {p, guest::kSlowFlagB}) != 0) {
        const int32_t level = static_cast<int32_t>(call_cdecl(*this, gva::GetMatchSideWord20, self, {load32(p + kSide)}));
        if (level <= guest::kLowLevel && call_cdecl(*this, gva::PlayerIsControlled, self, {p}) == 0) {
            fld_f32(l.s);
            fmul(K(guest::kSlowFactor));
            fstp_f32(l.s);
        }
    }
    bool steer = false;
    const GuestVa o = call_cdecl(*this, gva::NearestOpponent, self, {p});
    if (o != 0) {
        call_cdecl(*this, gva::Vec3Copy, self, {l.p, p + kPosition});
        call_cdecl(*this, gva::GetModelPartPos, self, {o, 0, l.o});
        call_cdecl(*this, gva::Vec3Copy, self, {l.v, o + kStep});
        guest::quadratic(*this, l);
        fld_f32(l.disc);
        if (fcomp(K(guest::kZero)) & (kAbove | kEqual)) {
            fld_f32(l.a);
            if (fcomp(K(guest::kZero)) != kEqual) {
                guest::meeting_time(*this, l, self);
            } else {
                fld_f32(l.c);
                fchs();
                fdiv(loadf32(l.b));
                fstp_f32(l.t);
            }
            fld_f32(l.t);
            fmul(loadf32(l.v + 0));
            fadd(loadf32(l.o + 0));
            fstp_f32(l.m + 0);
            store32(l.m + 4, 0);
            fld_f32(l.t);
            fmul(loadf32(l.v + 8));
            fadd(loadf32(l.o + 8));
            fstp_f32(l.m + 8);
            call_cdecl(*this, gva::Vec3Sub, self, {l.d, l.m, l.p});
            call_cdecl(*this, gva::Vec3Length, self, {l.d});
            fstp_f32(l.dist);
            call_cdecl(*this, gva::Vec3AngleBetween, self, {l.d, p + kDirH});
            fstp_f32(l.ang);
            fld_f32(l.ang);
            if (!(fcomp(K(guest::kAngleLimit)) & kAbove)) {
                fld_f32(l.dist);
                steer = !(fcomp(loadf32(guest::anim_event::param_va(4))) & kAbove);
            }
        }
    }
    if (steer) {
        call_cdecl(*this, gva::Vec3AngleXZ, self, {l.d});
        push_st0(*this);
        call(gva::WrapAngle, self);
        pop_args(4);
        push_st0(*this);
        push32(p);
        call(gva::SetPlayerHeading, self);
        pop_args(8);
        fld_f32(l.d + 0);
        fdiv(loadf32(l.dist));
        fstp_f32(l.u + 0);
        store32(l.u + 4, 0);
        fld_f32(l.d + 8);
        fdiv(loadf32(l.dist));
        fstp_f32(l.u + 8);
        call_cdecl(*this, gva::Vec3Scale, self, {p + kStep, l.u, load32(l.s)});
    } else {
        call_cdecl(*this, gva::Vec3Scale, self, {p + kStep, p + kDirH, load32(l.s)});
    }
    guest::anim_event::leave_zero();
}
