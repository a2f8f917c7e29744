// The goal frame at the end the ball is at: two posts and a crossbar, each a cylinder grown by
// the ball's radius. A step whose centre reaches a cylinder within the step at a point on the
// real extent of the part bounces off it: the velocity is reflected about the contact normal and
// damped, the match phase becomes 2 and the ball mode 9, the spin follows the outgoing velocity
// and the frame's sound plays (0x40 a post, 0x100 the crossbar). The contact point is written
// before the extent test, so a miss beside the part leaves it overwritten. Beside them the spin
// from a contact, which the net faces use too. Every call inside a routine pushes the routine's
// own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/state/ball_gravity.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The flow's frame step, a family above this one; the sound cue of a frame hit, a family beside
// this one; the math family's routines.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(PlayBallTestCue, 0x13A145)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3NegateCopy, 0x06E558)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)

namespace guest {
namespace {
using namespace match_block;

constexpr GuestVa kEndAbove = 0x2320A4, kEndBelow = 0x2320A0, kGoalLine = 0x231FFC, kZero = 0x2311D8,
                  kFrameRadius = 0x231288, kDiscFactor = 0x231280, kRootFactor = 0x231228, kDenFactor = 0x2311DC,
                  kWhole = 0x2311C8, kPostHeight = 0x2320A8, kBarHalfWidth = 0x2320B8;
constexpr GuestVa kPostDamping = 0x2320B0;  // a double
constexpr GuestVa kBarDamping = 0x232020;
constexpr uint32_t kPlusBits = 0x3F800000, kMinusBits = 0xBF800000;
constexpr uint32_t kPostZBits = 0x42F00000, kMinusPostZBits = 0xC2F00000, kBarYBits = 0x42A00000;  // 120, -120, 80
constexpr uint32_t kPostCue = 0x40, kBarCue = 0x100, kPhaseFree = 2, kModeFrame = 9;

// The two parts: the post's cylinder stands in the x-z plane about (X, Z), the bar's lies in the
// x-y plane about (X, 80).
enum Part { kPost, kBar };

// (out, next, prev, s): the part's test as the routines share it.
void frame_part(Routine& rt, Part part, GuestVa self) {
    frame_enter(88);
    const GuestVa r = cpu.ebp - 4, x = cpu.ebp - 8, axis = cpu.ebp - 12, d1 = cpu.ebp - 16, d2 = cpu.ebp - 20,
                  a = cpu.ebp - 24, b = cpu.ebp - 28, c = cpu.ebp - 32, disc = cpu.ebp - 36, t = cpu.ebp - 40,
                  n = cpu.ebp - 56, m = cpu.ebp - 72, k = cpu.ebp - 76, u = cpu.ebp - 80;
    const GuestVa out = arg32(0), next = arg32(1), prev = arg32(2);
    // The second coordinate of the plane: z for the post, y for the bar.
    const uint32_t second = part == kPost ? 8 : 4;
    auto result = [&](uint32_t v) {
        cpu.eax = v;
        frame_leave();
        ret();
    };
    call_cdecl(rt, gva::GetMatchConstF, self);
    rt.fstp_f32(r);
    rt.fld_f32(kGoalLine);
    rt.fmul(loadf32(arg_addr(3)));
    rt.fstp_f32(x);
    if (part == kPost) {
        rt.fld_f32(next + 8);
        store32(axis, rt.fcomp(K(kZero)) == kAbove ? kPostZBits : kMinusPostZBits);
    } else {
        store32(axis, kBarYBits);
    }
    rt.fld_f32(next + 0);
    rt.fsub(loadf32(prev + 0));
    rt.fstp_f32(d1);
    rt.fld_f32(next + second);
    rt.fsub(loadf32(prev + second));
    rt.fstp_f32(d2);
    // A = d1 d1 + d2 d2; B = u + u, u = (prev.x - X) d1 + (prev.2 - axis) d2;
    // C = (prev.x - X)^2 + (prev.2 - axis)^2 - (R + r')^2.
    rt.fld_f32(d1);
    rt.fmul(loadf32(d1));
    rt.fld_f32(d2);
    rt.fmul(loadf32(d2));
    rt.faddp(1);
    rt.fstp_f32(a);
    rt.fld_f32(prev + 0);
    rt.fsub(loadf32(x));
    rt.fmul(loadf32(d1));
    rt.fld_f32(prev + second);
    rt.fsub(loadf32(axis));
    rt.fmul(loadf32(d2));
    rt.faddp(1);
    rt.fstp_f32(u);
    rt.fld_f32(u);
    rt.fadd(loadf32(u));
    rt.fstp_f32(b);
    rt.fld_f32(prev + 0);
    rt.fsub(loadf32(x));
    rt.fld_f32(prev + 0);
    rt.fsub(loadf32(x));
    rt.fmulp(1);
    rt.fld_f32(prev + second);
    rt.fsub(loadf32(axis));
    rt.fld_f32(prev + second);
    rt.fsub(loadf32(axis));
    rt.fmulp(1);
    rt.faddp(1);
    rt.fld_f32(r);
    rt.fadd(K(kFrameRadius));
    rt.fld_f32(r);
    rt.fadd(K(kFrameRadius));
    rt.fmulp(1);
    rt.fsubp(1);
    rt.fstp_f32(c);
    // D = B B - C (A K); no crossing below the zero constant.
    rt.fld_f32(b);
    rt.fmul(loadf32(b));
    rt.fld_f32(a);
    rt.fmul(K(kDiscFactor));
    rt.fmul(loadf32(c));
    rt.fsubp(1);
    rt.fstp_f32(disc);
    rt.fld_f32(disc);
    if (rt.fcomp(K(kZero)) == kBelow) return result(0);
    rt.fld_f32(b);
    rt.fmul(K(kRootFactor));
    push32(load32(disc));
    rt.call(gva::SqrtFast, self);
    pop_args(4);
    rt.fsubp(1);
    rt.fld_f32(a);
    rt.fmul(K(kDenFactor));
    rt.fdivp(1);
    rt.fstp_f32(t);
    rt.fld_f32(t);
    if (rt.fcomp(K(kZero)) == kBelow) return result(0);
    rt.fld_f32(t);
    if ((rt.fcomp(K(kWhole)) & (kBelow | kEqual)) == 0) return result(0);
    // The contact point.
    rt.fld_f32(t);
    rt.fmul(loadf32(d1));
    rt.fadd(loadf32(prev + 0));
    rt.fstp_f32(out + 0);
    if (part == kPost) {
        ball_gravity::push_gv(rt, gva::GetFrameStep, self);
        rt.fmul(KD(kPostDamping));
        rt.fmul(loadf32(t));
        rt.fmul(loadf32(t));
        rt.fld_f32(t);
        rt.fmul(loadf32(kVec9 + 4));
        rt.fadd(loadf32(prev + 4));
        rt.faddp(1);
        rt.fstp_f32(out + 4);
        rt.fld_f32(t);
        rt.fmul(loadf32(d2));
        rt.fadd(loadf32(prev + 8));
        rt.fstp_f32(out + 8);
        rt.fld_f32(out + 4);
        if (rt.fcomp(loadf32(r)) == kBelow) return result(0);
        rt.fld_f32(r);
        rt.fadd(K(kPostHeight));
        if (rt.fcomp(loadf32(out + 4)) == kBelow) return result(0);
    } else {
        rt.fld_f32(t);
        rt.fmul(loadf32(d2));
        rt.fadd(loadf32(prev + 4));
        rt.fstp_f32(out + 4);
        rt.fld_f32(next + 8);
        rt.fsub(loadf32(prev + 8));
        rt.fmul(loadf32(t));
        rt.fadd(loadf32(prev + 8));
        rt.fstp_f32(out + 8);
        rt.fld_f32(r);
        rt.fadd(K(kBarHalfWidth));
        rt.fchs();
        if (rt.fcomp(loadf32(out + 8)) == kAbove) return result(0);
        rt.fld_f32(r);
        rt.fadd(K(kBarHalfWidth));
        if (rt.fcomp(loadf32(out + 8)) == kBelow) return result(0);
    }
    call_cdecl(rt, gva::SetMatchPhase, self, {kPhaseFree});
    call_cdecl(rt, gva::SetBallMode, self, {kModeFrame});
    // The normal toward the part's axis, and its reverse for the spin.
    rt.fld_f32(x);
    rt.fsub(loadf32(out + 0));
    rt.fstp_f32(n + 0);
    store32(n + 4, 0);
    store32(n + 8, 0);
    rt.fld_f32(axis);
    rt.fsub(loadf32(out + second));
    rt.fstp_f32(n + second);
    call_cdecl(rt, gva::Vec3Normalize, self, {n});
    call_cdecl(rt, gva::Vec3NegateCopy, self, {m, n});
    call_cdecl(rt, gva::Vec3Dot, self, {n, kVec9});
    rt.fadd_to(0);
    rt.fstp_f32(k);
    call_cdecl(rt, gva::Vec3Scale, self, {n, n, load32(k)});
    call_cdecl(rt, gva::Vec3Sub, self, {kVec9, kVec9, n});
    for (const uint32_t v : {0u, second}) {
        rt.fld_f32(kVec9 + v);
        if (part == kPost) rt.fmul(KD(kPostDamping));
        else rt.fmul(K(kBarDamping));
        rt.fstp_f32(kVec9 + v);
    }
    call_cdecl(rt, gva::SetSpinFromContact, self, {m});
    result(1);
}
}  // namespace
}  // namespace guest

using namespace match_block;

// (out, next, prev): eax 1 when the step hit a post (tested first) or the crossbar of the end
// beyond either threshold, with its sound; else 0.
GUEST_FUNCTION(CollideBallWithGoalFrame, 0x095AE5) {
    constexpr GuestVa self = gva::CollideBallWithGoalFrame;
    frame_enter(4);
    const GuestVa s = cpu.ebp - 4;
    fld_f32(arg32(1) + 0);
    if (fcomp(K(guest::kEndAbove)) == kAbove) {
        store32(s, guest::kPlusBits);
    } else {
        fld_f32(arg32(1) + 0);
        if (fcomp(K(guest::kEndBelow)) != kBelow) {
            cpu.eax = 0;
            frame_leave();
            return ret();
        }
        store32(s, guest::kMinusBits);
    }
    uint32_t hit = 0;
    if (call_cdecl(*this, gva::HitGoalPost, self, {arg32(0), arg32(1), arg32(2), load32(s)}) != 0) {
        call_cdecl(*this, gva::PlayBallTestCue, self, {guest::kPostCue});
        hit = 1;
    } else if (call_cdecl(*this, gva::HitCrossbar, self, {arg32(0), arg32(1), arg32(2), load32(s)}) != 0) {
        call_cdecl(*this, gva::PlayBallTestCue, self, {guest::kBarCue});
        hit = 1;
    }
    cpu.eax = hit;
    frame_leave();
    ret();
}

// (out, next, prev, s): the post at z = +120 (next.z above zero) or -120.
GUEST_FUNCTION(HitGoalPost, 0x095B86) { guest::frame_part(*this, guest::kPost, gva::HitGoalPost); }

// (out, next, prev, s): the crossbar at y = 80 across the goal.
GUEST_FUNCTION(HitCrossbar, 0x095E9A) { guest::frame_part(*this, guest::kBar, gva::HitCrossbar); }

// (n): vec4 = (vec9 x n) / R.
GUEST_FUNCTION(SetSpinFromContact, 0x095E55) {
    constexpr GuestVa self = gva::SetSpinFromContact;
    frame_enter(8);
    const GuestVa r = cpu.ebp - 4, k = cpu.ebp - 8;
    call_cdecl(*this, gva::GetMatchConstF, self);
    fstp_f32(r);
    call_cdecl(*this, gva::Vec3Cross, self, {kVec4, kVec9, arg32(0)});
    fld_f32(guest::kWhole);
    fdiv(loadf32(r));
    fstp_f32(k);
    call_cdecl(*this, gva::Vec3Scale, self, {kVec4, kVec4, load32(k)});
    frame_leave();
    ret();
}
