// The goal nets: an open-fronted box behind each goal (back net, two side nets, a roof) whose
// front limit is the goal line. The dispatcher picks the end beyond either threshold and runs the
// five face tests in a fixed order, the first contact counting: the match phase becomes 2 and the
// ball mode 4, and the net's ripple gets the contact point with the velocity from before the
// contact (not for the roof met from below). Each face test moves its plane by the ball's radius
// toward the side it is met from, finds the crossing within the step (a line along the face's
// axis for the vertical faces, the ball's parabola for the roof), writes the contact point, and
// only on the face's extent (every bound included) changes the velocity, lifts a point below the
// ground at the vertical faces and sets the spin. Every call inside a routine pushes the
// routine's own entry as its return address.
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/state/ball_gravity.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The flow's frame step and the net's ripple, a family above this one; the square root.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(StartNetRipple, 0x0FEA69)
GUEST_EXTERN(SqrtFast, 0x066EB0)

namespace guest {
namespace {
using namespace match_block;

constexpr GuestVa kPlusEnd = 0x231FFC, kMinusEnd = 0x2320BC;
// The box: its front G, back B, side nets at +-W, the roof's top from Wlo to W, the roof at H.
constexpr GuestVa kFront = 0x231FFC, kBack = 0x2320C8, kSide = 0x232038, kRoofLow = 0x232040, kRoof = 0x231FBC;
constexpr double kOuterBack = 1880.0;  // the back limit of the faces met from outside
// The velocity factors.
constexpr GuestVa kAcross = 0x2320C4, kAlong = 0x2313D8, kUpright = 0x232020, kZero = 0x2311D8, kGroundBounce = 0x2320C0,
                  kUnderRoof = 0x23120C, kRoofBounceY = 0x2320CC, kRoofBounce = 0x231F9C, kRoofSettle = 0x2320D0,
                  kWhole = 0x2311C8;
constexpr GuestVa kRootFactor = 0x231228, kDenFactor = 0x2311DC, kDiscFactor = 0x231280;
constexpr uint32_t kPlusBits = 0x3F800000, kMinusBits = 0xBF800000;
constexpr uint32_t kPhaseFree = 2, kModeLoose = 4;

enum Face { kBackInside, kRoofInside, kRoofOutside, kSideInside, kSideOutside };

// The locals of a face test.
struct Locals {
    GuestVa r, plane, t, g, d, disc, lo, hi, n;
    Locals()
        : r(cpu.ebp - 4), plane(cpu.ebp - 8), t(cpu.ebp - 12), g(cpu.ebp - 16), d(cpu.ebp - 20), disc(cpu.ebp - 24),
          lo(cpu.ebp - 28), hi(cpu.ebp - 32), n(cpu.ebp - 48) {}
    static constexpr uint32_t kBytes = 48;
};

// st(0) = c +- R (sign +1 adds).
void push_moved(Routine& rt, GuestVa c, GuestVa r, bool outward) {
    rt.fld_f32(c);
    if (outward) rt.fadd(loadf32(r));
    else rt.fsub(loadf32(r));
}
// Whether the value at va is strictly beyond the plane (above it, or below for `below`).
bool beyond(Routine& rt, double v, GuestVa plane, bool below) {
    rt.fld(v);
    return rt.fcomp(loadf32(plane)) == (below ? kBelow : kAbove);
}
// Whether v is on the plane or before it.
bool not_beyond(Routine& rt, double v, GuestVa plane, bool below) {
    rt.fld(v);
    return (rt.fcomp(loadf32(plane)) & (kEqual | (below ? kAbove : kBelow))) != 0;
}
// out.c = prev.c + t (next.c - prev.c).
void line_at(Routine& rt, GuestVa out, GuestVa next, GuestVa prev, uint32_t c, GuestVa t) {
    rt.fld_f32(next + c);
    rt.fsub(loadf32(prev + c));
    rt.fmul(loadf32(t));
    rt.fadd(loadf32(prev + c));
    rt.fstp_f32(out + c);
}
// out.y = (prev.y + vy t) + g t t.
void parabola_at(Routine& rt, GuestVa out, GuestVa prev, const Locals& l) {
    rt.fld_f32(l.g);
    rt.fmul(loadf32(l.t));
    rt.fmul(loadf32(l.t));
    rt.fld_f32(kVec9 + 4);
    rt.fmul(loadf32(l.t));
    rt.fadd(loadf32(prev + 4));
    rt.faddp(1);
    rt.fstp_f32(out + 4);
}
// Whether lo <= v <= hi (a NaN fails).
bool within(Routine& rt, double v, double lo, double hi) {
    rt.fld(v);
    if ((rt.fcomp(lo) & (kAbove | kEqual)) == 0) return false;
    rt.fld(v);
    return (rt.fcomp(hi) & (kBelow | kEqual)) != 0;
}
void scale(Routine& rt, GuestVa va, GuestVa factor) {
    rt.fld_f32(va);
    rt.fmul(K(factor));
    rt.fstp_f32(va);
}
// The ground rule of the vertical faces: a point below R is lifted to R with vy bounced (below
// zero) or stopped; else vy is damped.
void ground_rule(Routine& rt, GuestVa out, const Locals& l) {
    rt.fld_f32(out + 4);
    if (rt.fcomp(loadf32(l.r)) == kBelow) {
        store32(out + 4, load32(l.r));
        rt.fld_f32(kVec9 + 4);
        if (rt.fcomp(K(kZero)) == kBelow) scale(rt, kVec9 + 4, kGroundBounce);
        else store32(kVec9 + 4, 0);
    } else {
        scale(rt, kVec9 + 4, kUpright);
    }
}

// (out, next, prev, s): eax 1 for a contact with the face, else 0.
void net_face(Routine& rt, Face face, GuestVa self) {
    frame_enter(Locals::kBytes);
    const Locals l;
    const GuestVa out = arg32(0), next = arg32(1), prev = arg32(2), s = arg_addr(3);
    auto result = [&](uint32_t v) {
        cpu.eax = v;
        frame_leave();
        ret();
    };
    call_cdecl(rt, gva::GetMatchConstF, self);
    rt.fstp_f32(l.r);
    const bool side = face == kSideInside || face == kSideOutside;
    const bool outside = face == kRoofOutside || face == kSideOutside;
    // The crossing; the side nets +z first. The plane on its axis and the crossing direction n.
    uint32_t axis = 0;
    if (face == kBackInside) {
        push_moved(rt, kBack, l.r, false);
        rt.fstp_f32(l.plane);
        store32(l.n + 0, load32(s));
        store32(l.n + 4, 0);
        store32(l.n + 8, 0);
        store32(l.n + 12, 0);
        rt.fld_f32(s);
        rt.fmul(loadf32(next + 0));
        const double sx_next = rt.st(0);
        rt.fpop();
        rt.fld_f32(s);
        rt.fmul(loadf32(prev + 0));
        const double sx_prev = rt.st(0);
        rt.fpop();
        if (!beyond(rt, sx_next, l.plane, false) || !not_beyond(rt, sx_prev, l.plane, false)) return result(0);
        rt.fld_f32(s);
        rt.fmul(loadf32(l.plane));
        rt.fstp_f32(l.plane);  // the plane's x
    } else if (!side) {
        axis = 4;
        push_moved(rt, kRoof, l.r, outside);
        rt.fstp_f32(l.plane);
        store32(l.n + 0, 0);
        store32(l.n + 4, outside ? kMinusBits : kPlusBits);
        store32(l.n + 8, 0);
        store32(l.n + 12, 0);
        if (!beyond(rt, loadf32(next + 4), l.plane, outside) || !not_beyond(rt, loadf32(prev + 4), l.plane, outside))
            return result(0);
    } else {
        axis = 8;
        // At +z the plane is W -+ R, met from below (inside) or above (outside); at -z its mirror.
        push_moved(rt, kSide, l.r, outside);
        rt.fstp_f32(l.plane);
        uint32_t sign = 0;
        if (beyond(rt, loadf32(next + 8), l.plane, outside) && not_beyond(rt, loadf32(prev + 8), l.plane, outside)) {
            sign = outside ? kMinusBits : kPlusBits;
        } else {
            push_moved(rt, kSide, l.r, outside);
            rt.fchs();
            rt.fstp_f32(l.plane);
            if (!beyond(rt, loadf32(next + 8), l.plane, !outside) ||
                !not_beyond(rt, loadf32(prev + 8), l.plane, !outside))
                return result(0);
            sign = outside ? kPlusBits : kMinusBits;
        }
        call_cdecl(rt, gva::Vec4Set, self, {l.n, 0, 0, sign});
    }
    // The time of the crossing and the point.
    ball_gravity::push_gp(rt, gva::GetFrameStep, self);
    rt.fstp_f32(l.g);
    if (face == kRoofInside || face == kRoofOutside) {
        rt.fld_f32(prev + 4);
        rt.fsub(loadf32(l.plane));
        rt.fstp_f32(l.d);
        rt.fld_f32(kVec9 + 4);
        rt.fmul(loadf32(kVec9 + 4));
        rt.fld_f32(kDiscFactor);
        rt.fmul(loadf32(l.g));
        rt.fmul(loadf32(l.d));
        rt.fsubp(1);
        rt.fstp_f32(l.disc);
        rt.fld_f32(kRootFactor);
        rt.fmul(loadf32(kVec9 + 4));
        push32(load32(l.disc));
        rt.call(gva::SqrtFast, self);
        pop_args(4);
        if (face == kRoofInside) rt.faddp(1);
        else rt.fsubp(1);
        rt.fld_f32(kDenFactor);
        rt.fmul(loadf32(l.g));
        rt.fdivp(1);
        rt.fstp_f32(l.t);
        line_at(rt, out, next, prev, 0, l.t);
        store32(out + 4, load32(l.plane));
        line_at(rt, out, next, prev, 8, l.t);
    } else {
        rt.fld_f32(l.plane);
        rt.fsub(loadf32(prev + axis));
        rt.fld_f32(next + axis);
        rt.fsub(loadf32(prev + axis));
        rt.fdivp(1);
        rt.fstp_f32(l.t);
        store32(out + axis, load32(l.plane));
        if (axis != 0) line_at(rt, out, next, prev, 0, l.t);
        parabola_at(rt, out, prev, l);
        if (axis != 8) line_at(rt, out, next, prev, 8, l.t);
    }
    // The extent.
    const auto moved = [&](GuestVa c, bool outward) {
        push_moved(rt, c, l.r, outward);
        const double v = rt.st(0);
        rt.fpop();
        return v;
    };
    rt.fld_f32(s);
    rt.fmul(loadf32(out + 0));
    const double sx = rt.st(0);
    rt.fpop();
    const double front = loadf32(kFront);
    const double outer_back = kOuterBack;
    bool inside = false;
    switch (face) {
        case kBackInside:
            inside = within(rt, loadf32(out + 8), -moved(kSide, false), moved(kSide, false)) &&
                     within(rt, loadf32(out + 4), -INFINITY, moved(kRoof, false));
            break;
        case kRoofInside:
            inside = within(rt, loadf32(out + 8), -moved(kSide, false), moved(kSide, false)) &&
                     within(rt, sx, front, moved(kBack, false));
            break;
        case kRoofOutside:
            inside = within(rt, loadf32(out + 8), loadf32(kRoofLow), loadf32(kSide)) && within(rt, sx, front, outer_back);
            break;
        case kSideInside:
            inside = within(rt, loadf32(out + 4), -INFINITY, moved(kRoof, false)) && within(rt, sx, front, moved(kBack, false));
            break;
        case kSideOutside:
            inside = within(rt, loadf32(out + 4), -INFINITY, moved(kRoof, true)) && within(rt, sx, front, outer_back);
            break;
    }
    if (!inside) return result(0);
    // The velocity.
    switch (face) {
        case kBackInside:
            scale(rt, kVec9 + 0, kAcross);
            scale(rt, kVec9 + 8, kAlong);
            ground_rule(rt, out, l);
            break;
        case kRoofInside:
            scale(rt, kVec9 + 0, kUnderRoof);
            scale(rt, kVec9 + 4, kRoofBounceY);
            scale(rt, kVec9 + 8, kUnderRoof);
            break;
        case kRoofOutside:
            rt.fld_f32(kVec9 + 4);
            if (rt.fcomp(K(kZero)) == kBelow) {
                scale(rt, kVec9 + 0, kRoofBounce);
                scale(rt, kVec9 + 4, kRoofBounceY);
                scale(rt, kVec9 + 8, kRoofBounce);
            } else {
                scale(rt, kVec9 + 0, kRoofSettle);
                store32(kVec9 + 4, 0);
                scale(rt, kVec9 + 8, kRoofSettle);
                for (const uint32_t c : {0u, 8u}) {
                    rt.fld_f32(kWhole);
                    rt.fsub(loadf32(l.t));
                    rt.fmul(loadf32(kVec9 + c));
                    rt.fadd(loadf32(out + c));
                    rt.fstp_f32(out + c);
                }
            }
            break;
        case kSideInside:
        case kSideOutside:
            scale(rt, kVec9 + 0, kAlong);
            scale(rt, kVec9 + 8, kAcross);
            ground_rule(rt, out, l);
            break;
    }
    call_cdecl(rt, gva::SetSpinFromContact, self, {l.n});
    result(1);
}
}  // namespace
}  // namespace guest

using namespace match_block;

// (out, next, prev): eax 1 when the step met a face of the net at the end beyond either
// threshold (the first face in order counting), else 0.
GUEST_FUNCTION(CollideBallWithGoalNet, 0x09612D) {
    constexpr GuestVa self = gva::CollideBallWithGoalNet;
    frame_enter(20);
    const GuestVa saved = cpu.ebp - 16, s = cpu.ebp - 20;
    for (uint32_t c = 0; c < 12; c += 4) store32(saved + c, load32(kVec9 + c));
    fld_f32(arg32(1) + 0);
    if (fcomp(K(guest::kPlusEnd)) == kAbove) {
        store32(s, guest::kPlusBits);
    } else {
        fld_f32(arg32(1) + 0);
        if (fcomp(K(guest::kMinusEnd)) != kBelow) {
            cpu.eax = 0;
            frame_leave();
            return ret();
        }
        store32(s, guest::kMinusBits);
    }
    static constexpr GuestVa kFaces[] = {gva::HitNetRoofOutside, gva::HitNetBackInside, gva::HitNetRoofInside,
                                         gva::HitSideNetInside, gva::HitSideNetOutside};
    cpu.eax = 0;
    for (const GuestVa face : kFaces) {
        if (call_cdecl(*this, face, self, {arg32(0), arg32(1), arg32(2), load32(s)}) == 0) continue;
        call_cdecl(*this, gva::SetMatchPhase, self, {guest::kPhaseFree});
        call_cdecl(*this, gva::SetBallMode, self, {guest::kModeLoose});
        if (face != gva::HitNetRoofInside) call_cdecl(*this, gva::StartNetRipple, self, {arg32(0), saved});
        cpu.eax = 1;
        break;
    }
    frame_leave();
    ret();
}

// The five faces, each (out, next, prev, s).
GUEST_FUNCTION(HitNetBackInside, 0x0962EC) { guest::net_face(*this, guest::kBackInside, gva::HitNetBackInside); }
GUEST_FUNCTION(HitNetRoofInside, 0x0964B7) { guest::net_face(*this, guest::kRoofInside, gva::HitNetRoofInside); }
GUEST_FUNCTION(HitNetRoofOutside, 0x096679) { guest::net_face(*this, guest::kRoofOutside, gva::HitNetRoofOutside); }
GUEST_FUNCTION(HitSideNetInside, 0x0968B1) { guest::net_face(*this, guest::kSideInside, gva::HitSideNetInside); }
GUEST_FUNCTION(HitSideNetOutside, 0x096AD1) { guest::net_face(*this, guest::kSideOutside, gva::HitSideNetOutside); }
