// Target 0x090B93 of the ball action routine: the lead pass. The receiver (match slot 3) runs on
// at his movement vector; the meeting time N is the root of the quadratic in which a ball at the
// pass speed reaches the point he will then occupy; the target point moves there and the ball is
// launched so that it first lands after t1 steps and arrives, with the bounces that follow, at
// the meeting point. Without a receiver or a meeting time above zero nothing is launched.
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/ball_action/ball_action_bodies.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The game flow's frame step, a family above this one; the math family's routines.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Add, 0x06E1C0)

namespace guest {
namespace {
using namespace match_block;

constexpr GuestVa kFlag8Speed = 0x231FB4, kFlag200Speed = 0x231FB0, kLeadSpeed = 0x231FAC, kShortSpeed = 0x231F78,
                  kPassSpeed = 0x231FA8, kAfterCurlFactor = 0x231FA4;
constexpr GuestVa kDiscFactor = 0x231280, kRootB = 0x231228, kRootA = 0x2311DC, kZero = 0x2311D8, kOne = 0x2311C8,
                  kBounceFactor = 0x2313E8, kFirstDivisor = 0x2313D8, kTotalFactor = 0x231F84,
                  kTotalDivisor = 0x231FA0, kTotalScale = 0x231F9C, kGravity = 0x23202C, kGravityWeight = 0x23120C;
constexpr uint32_t kStartShareBits = 0x3F333333, kOneBits = 0x3F800000;  // 0.7, 1.0
constexpr uint32_t kLeadKind = 4, kShortKind = 3, kTwoBounceKind = 18, kTwoBounces = 2;
constexpr uint32_t kFlag8 = 8, kFlag200 = 0x200;
}  // namespace

void ball_action::lead_pass(Routine& rt, const Frame& f) {
    const GuestVa v = f.local(0), d = f.local(16), s = f.local(32), dx = f.local(36), dz = f.local(40),
                  a = f.local(44), b = f.local(48), c = f.local(52), disc = f.local(56), r1 = f.local(60),
                  r2 = f.local(64), n = f.local(68), len = f.local(72), m = f.local(76), r = f.local(80),
                  qa = f.local(84), qb = f.local(88), h = f.local(92), g2 = f.local(96), qc = f.local(100),
                  t1 = f.local(104), u = f.local(108), p = f.local(112), total = f.local(116), out = f.local(120),
                  receiver = f.local(136);
    store32(receiver, call_cdecl(rt, gva::GetPlayer, f.self, {call_cdecl(rt, gva::GetMatchSlot3, f.self)}));
    // No receiver: nothing to pass to, as for a meeting time not above zero.
    if (load32(receiver) == 0) return;
    call_cdecl(rt, gva::Vec3Copy, f.self, {v, call_cdecl(rt, gva::PlayerVec284Addr, f.self, {load32(receiver)})});
    // The pass speed.
    GuestVa speed = kPassSpeed;
    if (f.kind == kLeadKind) {
        if (call_cdecl(rt, gva::ObjTestFlags, f.self, {f.player, kFlag8}) != 0) speed = kFlag8Speed;
        else if (call_cdecl(rt, gva::ObjTestFlags, f.self, {f.player, kFlag200}) != 0) speed = kFlag200Speed;
        else speed = kLeadSpeed;
    } else if (f.kind == kShortKind) {
        speed = kShortSpeed;
    }
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(speed));
    rt.fstp_f32(s);
    const uint32_t prev = load32(f.prev_mode);
    if (prev == 5 || prev == 6) {
        rt.fld_f32(s);
        rt.fmul(K(kAfterCurlFactor));
        rt.fstp_f32(s);
    }
    const int32_t slot6 = static_cast<int32_t>(call_cdecl(rt, gva::GetMatchSlot6, f.self));
    if (static_cast<int32_t>(load32(load32(receiver))) > slot6) call_cdecl(rt, gva::Vec3Add, f.self, {kVec6, kVec6, v});
    // The meeting time: a t t + b t + c = 0 over the plane.
    rt.fld_f32(kVec6 + 0);
    rt.fsub(loadf32(kVec0 + 0));
    rt.fstp_f32(dx);
    rt.fld_f32(kVec6 + 8);
    rt.fsub(loadf32(kVec0 + 8));
    rt.fstp_f32(dz);
    rt.fld_f32(v + 0);
    rt.fmul(loadf32(v + 0));
    rt.fld_f32(v + 8);
    rt.fmul(loadf32(v + 8));
    rt.faddp(1);
    rt.fld_f32(s);
    rt.fmul(loadf32(s));
    rt.fsubp(1);
    rt.fstp_f32(a);
    rt.fld_f32(dx);
    rt.fmul(loadf32(v + 0));
    rt.fld_f32(dz);
    rt.fmul(loadf32(v + 8));
    rt.faddp(1);
    rt.fadd_to(0);
    rt.fstp_f32(b);
    rt.fld_f32(dx);
    rt.fmul(loadf32(dx));
    rt.fld_f32(dz);
    rt.fmul(loadf32(dz));
    rt.faddp(1);
    rt.fstp_f32(c);
    // disc = bb bb - K aa cc
    const auto discriminant = [&](GuestVa bb, GuestVa aa, GuestVa cc) {
        rt.fld_f32(bb);
        rt.fmul(loadf32(bb));
        rt.fld_f32(kDiscFactor);
        rt.fmul(loadf32(aa));
        rt.fmul(loadf32(cc));
        rt.fsubp(1);
        rt.fstp_f32(disc);
    };
    discriminant(b, a, c);
    // root = (K b +- sqrt(disc)) / (K' a), the root taken afresh for each.
    const auto root = [&](GuestVa bb, GuestVa aa, GuestVa dd, bool plus, GuestVa to) {
        rt.fld_f32(kRootB);
        rt.fmul(loadf32(bb));
        push32(load32(dd));
        rt.call(gva::SqrtFast, f.self);
        pop_args(4);
        if (plus) rt.faddp(1);
        else rt.fsubp(1);
        rt.fld_f32(kRootA);
        rt.fmul(loadf32(aa));
        rt.fdivp(1);
        rt.fstp_f32(to);
    };
    root(b, a, disc, true, r1);
    root(b, a, disc, false, r2);
    rt.fld_f32(r1);
    rt.fmul(loadf32(r2));
    const bool same_sign = rt.fcomp(K(kZero)) == kAbove;
    rt.fld_f32(r1);
    const bool first_less = rt.fcomp(loadf32(r2)) == kBelow;
    const GuestVa chosen = same_sign == first_less ? r1 : r2;
    rt.fld_f32(chosen);
    rt.fadd(K(kOne));
    rt.call(gva::CrtFloatToInt, f.self);
    store32(n, cpu.eax);
    rt.fild32(n);
    rt.fstp_f32(n);
    rt.fld_f32(n);
    if (!(rt.fcomp(K(kZero)) & kAbove)) return;
    // The lead: the target moves to where the receiver is after N steps.
    rt.fld_f32(v + 0);
    rt.fmul(loadf32(n));
    rt.fadd(loadf32(kVec6 + 0));
    rt.fstp_f32(kVec6 + 0);
    rt.fld_f32(v + 8);
    rt.fmul(loadf32(n));
    rt.fadd(loadf32(kVec6 + 8));
    rt.fstp_f32(kVec6 + 8);
    call_cdecl(rt, gva::Vec3Sub, f.self, {d, kVec6, kVec2});
    call_cdecl(rt, gva::Vec3Length, f.self, {d});
    rt.fstp_f32(len);
    store32(m, f.kind == kTwoBounceKind ? kTwoBounces
                                        : call_cdecl(rt, gva::DistanceStepCount, f.self, {load32(len), prev}));
    // st(0) = step (step K), the frame step asked once.
    const auto gravity = [&] {
        rt.call(gva::GetFrameStep, f.self);
        rt.fld(rt.st(0));
        rt.fmul(K(kGravity));
        rt.fmulp(1);
    };
    const auto height = [&] {
        call_cdecl(rt, gva::GetMatchConstF, f.self);
        rt.fsub(loadf32(kVec0 + 4));
    };
    // The first flight: the bounce count lowered until the landing time has a real root.
    if (static_cast<int32_t>(load32(m)) == 0) {
        store32(t1, load32(n));
    } else {
        store32(r, kStartShareBits);
        for (int32_t i = 0; i < static_cast<int32_t>(load32(m)); ++i) {
            rt.fld_f32(r);
            rt.fmul(K(kBounceFactor));
            rt.fstp_f32(r);
        }
        while (static_cast<int32_t>(load32(m)) > 0) {
            rt.fld_f32(kOne);
            rt.fsub(loadf32(r));
            rt.fdiv(K(kFirstDivisor));
            rt.fstp_f32(qa);
            rt.fld_f32(n);
            rt.fchs();
            rt.fstp_f32(qb);
            height();
            rt.fstp_f32(h);
            gravity();
            rt.fstp_f32(g2);
            rt.fld_f32(qa);
            rt.fsub(K(kOne));
            rt.fadd_to(0);
            rt.fmul(loadf32(h));
            rt.fdiv(loadf32(g2));
            rt.fstp_f32(qc);
            discriminant(qb, qa, qc);
            rt.fld_f32(disc);
            if (rt.fcomp(K(kZero)) != kBelow) {
                root(qb, qa, disc, true, t1);
                rt.fld_f32(h);
                rt.fadd_to(0);
                rt.fld_f32(g2);
                rt.fmul(loadf32(t1));
                rt.fdivp(1);
                rt.fadd(loadf32(t1));
                rt.fmul(K(kBounceFactor));
                rt.fstp_f32(u);
                break;
            }
            store32(m, load32(m) - 1);
            if (static_cast<int32_t>(load32(m)) == 0) {
                store32(t1, load32(n));
                break;
            }
            rt.fld_f32(r);
            rt.fdiv(K(kBounceFactor));
            rt.fstp_f32(r);
        }
    }
    // The total time: the bounces after the first landing.
    store32(total, load32(t1));
    if (static_cast<int32_t>(load32(m)) > 0) {
        store32(p, kOneBits);
        for (int32_t i = 0; i < static_cast<int32_t>(load32(m)); ++i) {
            rt.fld_f32(p);
            rt.fmul(K(kTotalFactor));
            rt.fstp_f32(p);
        }
        rt.fld_f32(kOne);
        rt.fsub(loadf32(p));
        rt.fdiv(K(kTotalDivisor));
        rt.fmul(loadf32(u));
        rt.fmul(K(kTotalScale));
        rt.fadd(loadf32(t1));
        rt.fstp_f32(total);
    }
    // A first flight or a total time of no steps (or not finite) has no velocity: nothing is
    // launched, as for a meeting time not above zero.
    const double first = loadf32(t1), whole = loadf32(total);
    if (first == 0.0 || whole == 0.0 || !std::isfinite(first) || !std::isfinite(whole)) return;
    rt.fld_f32(d + 8);
    rt.fdiv(loadf32(total));
    rt.fstp_f32(out + 8);
    height();
    rt.fdiv(loadf32(t1));
    gravity();
    rt.fmul(K(kGravityWeight));
    rt.fmul(loadf32(t1));
    rt.fsubp(1);
    rt.fstp_f32(out + 4);
    rt.fld_f32(d + 0);
    rt.fdiv(loadf32(total));
    rt.fstp_f32(out + 0);
    launch_counted(rt, f, out, n);
}
}  // namespace guest
