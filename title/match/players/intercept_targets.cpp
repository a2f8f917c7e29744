// Where a chasing player meets a moving player when both keep their speed (the chaser at the
// running rate, the target at its velocity +284), in the ground plane: the frame count n is the
// chosen root of the meeting quadratic plus a title constant, truncated. When the chaser is
// exactly as fast as the target, or the root is otherwise not finite, the count is 0 and the
// target's present place is the meeting point; the quadratic's division would otherwise put it
// billions of units away. Beside it: whether that point lies outside the pitch's rectangle, the
// target of a run toward the attacked goal with a random spread, and the scaling of a player's
// velocity. Each call inside a routine pushes the routine's own entry as its return address.
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/attacking_end.h"
#include "title/match/players/meeting_time.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(RandomBelow, 0x0710C0)
// The math family's square root, sum, normalisation and scaled sum.
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

using namespace player_record;

namespace guest {
namespace {
constexpr GuestVa kRunRate = 0x231F78, kDiscFactor = 0x231280, kNumFactor = 0x231228, kDenFactor = 0x2311DC,
                  kRootAdd = 0x2311C8, kZero = 0x2311D8;
constexpr GuestVa kZTop = 0x232098, kZBottom = 0x232124, kXTop = 0x231FFC, kXBottom = 0x2320BC;
constexpr GuestVa kSpreadDiv = 0x23122C, kSpreadNear = 0x23205C, kSpreadFar = 0x2323E8;
constexpr uint32_t kModes[4] = {5, 6, 19, 4};
constexpr uint32_t kLongRunBits = 0x43D20000, kShortRunBits = 0x43960000;    // 420.0, 300.0

using meeting_time::Meet;
constexpr meeting_time::Form kForm = {kZero, false};

// PA, PB and V copied from the records.
void load_meet(Routine& rt, const Meet& m, GuestVa chaser, GuestVa target, GuestVa self) {
    call_cdecl(rt, gva::Vec3Copy, self, {m.pa, chaser + kPosition});
    call_cdecl(rt, gva::Vec3Copy, self, {m.pb, target + kPosition});
    call_cdecl(rt, gva::Vec3Copy, self, {m.v, target + kStep});
}

// c = (step K)(step K), the frame step asked for each factor.
void reach_squared(Routine& rt, const Meet& m, GuestVa self) {
    rt.call(gva::GetFrameStep, self);
    rt.fmul(K(kRunRate));
    rt.call(gva::GetFrameStep, self);
    rt.fmul(K(kRunRate));
    rt.fmulp(1);
    rt.fstp_f32(m.c);
}
}  // namespace

void meeting_time::meeting_frames(Routine& rt, const Meet& m, const Form& form, GuestVa self) {
    // a = V.x V.x + V.z V.z - c
    rt.fld_f32(m.v + 0);
    rt.fmul(loadf32(m.v + 0));
    rt.fld_f32(m.v + 8);
    rt.fmul(loadf32(m.v + 8));
    rt.faddp(1);
    rt.fsub(loadf32(m.c));
    rt.fstp_f32(m.a);
    // Dx, Dz kept in t1, t2 for the moment; b = 2 (V.x Dx + V.z Dz); cc = Dx Dx + Dz Dz
    rt.fld_f32(m.pb + 0);
    rt.fsub(loadf32(m.pa + 0));
    rt.fstp_f32(m.t1);
    rt.fld_f32(m.pb + 8);
    rt.fsub(loadf32(m.pa + 8));
    rt.fstp_f32(m.t2);
    rt.fld_f32(m.v + 0);
    rt.fmul(loadf32(m.t1));
    rt.fld_f32(m.v + 8);
    rt.fmul(loadf32(m.t2));
    rt.faddp(1);
    rt.fadd_to(0);
    rt.fstp_f32(m.b);
    rt.fld_f32(m.t1);
    rt.fmul(loadf32(m.t1));
    rt.fld_f32(m.t2);
    rt.fmul(loadf32(m.t2));
    rt.faddp(1);
    rt.fstp_f32(m.cc);
    // disc = b b - (K a) cc
    rt.fld_f32(m.b);
    rt.fmul(loadf32(m.b));
    rt.fld_f32(kDiscFactor);
    rt.fmul(loadf32(m.a));
    rt.fmul(loadf32(m.cc));
    rt.fsubp(1);
    rt.fstp_f32(m.disc);
    if (form.keeps_scaled_b) {
        rt.fld_f32(m.b);
        rt.fmul(K(kNumFactor));
        rt.fstp_f32(m.q);
    }
    // t = (K b +- sqrt disc) / (K a), the root taken afresh for each
    for (const bool plus : {true, false}) {
        if (form.keeps_scaled_b) {
            rt.fld_f32(m.q);
        } else {
            rt.fld_f32(kNumFactor);
            rt.fmul(loadf32(m.b));
        }
        push32(load32(m.disc));
        rt.call(gva::SqrtFast, self);
        pop_args(4);
        if (plus) rt.faddp(1);
        else rt.fsubp(1);
        rt.fld_f32(kDenFactor);
        rt.fmul(loadf32(m.a));
        rt.fdivp(1);
        rt.fstp_f32(plus ? m.t1 : m.t2);
    }
    // Opposite signs (or a zero root) give the larger root, equal signs the smaller; unordered t1.
    const auto product_not_positive = [&] {
        rt.fld_f32(m.t1);
        rt.fmul(loadf32(m.t2));
        return (rt.fcomp(K(form.product_bound)) & (kBelow | kEqual | kUnordered)) != 0;
    };
    rt.fld_f32(m.t1);
    GuestVa root;
    if (rt.fcomp(loadf32(m.t2)) == kBelow)
        root = product_not_positive() ? m.t2 : m.t1;
    else
        root = product_not_positive() ? m.t1 : m.t2;
    if (!std::isfinite(static_cast<double>(loadf32(root)))) {
        store32(m.nf, 0);
        return;
    }
    rt.fld_f32(root);
    rt.fadd(K(kRootAdd));
    rt.call(gva::CrtFloatToInt, self);
    store32(m.nf, cpu.eax);
    rt.fild32(m.nf);
    rt.fstp_f32(m.nf);
}

void meeting_time::write_meeting_point(Routine& rt, const Meet& m, GuestVa out) {
    rt.fld_f32(m.nf);
    rt.fmul(loadf32(m.v + 0));
    rt.fadd(loadf32(m.pb + 0));
    rt.fstp_f32(out + 0);
    store32(out + 4, 0);
    rt.fld_f32(m.nf);
    rt.fmul(loadf32(m.v + 8));
    rt.fadd(loadf32(m.pb + 8));
    rt.fstp_f32(out + 8);
}

namespace {
// The spread angle's factor for the ball mode (14 tested first, then 8, each a new read).
bool long_run_mode(Routine& rt, GuestVa self) {
    return call_cdecl(rt, gva::GetBallMode, self) == 14 || call_cdecl(rt, gva::GetBallMode, self) == 8;
}
}  // namespace
}  // namespace guest

// (out, chaser, target, mode): in modes 5, 6, 19 and 4 the target's position; else the meeting
// point on the ground.
GUEST_FUNCTION(PredictInterceptPoint, 0x0DB186) {
    constexpr GuestVa self = gva::PredictInterceptPoint;
    frame_enter(guest::meeting_time::Meet::kBytes);
    const guest::meeting_time::Meet m(cpu.ebp - guest::meeting_time::Meet::kBytes);
    for (const uint32_t mode : guest::kModes) {
        if (arg32(3) == mode) {
            call_cdecl(*this, gva::Vec3Copy, self, {arg32(0), call_cdecl(*this, gva::PlayerPositionAddr, self, {arg32(2)})});
            frame_leave();
            ret();
            return;
        }
    }
    guest::load_meet(*this, m, arg32(1), arg32(2), self);
    guest::reach_squared(*this, m, self);
    guest::meeting_time::meeting_frames(*this, m, guest::kForm, self);
    guest::meeting_time::write_meeting_point(*this, m, arg32(0));
    frame_leave();
    ret();
}

// (chaser, target): 1 when the meeting point lies outside the rectangle of the four bounds (a
// point on a bound is inside). The target starts one frame on when the chaser's index is lower.
GUEST_FUNCTION(MeetPointOutOfBounds, 0x0DBED9) {
    constexpr GuestVa self = gva::MeetPointOutOfBounds;
    frame_enter(guest::meeting_time::Meet::kBytes);
    const guest::meeting_time::Meet m(cpu.ebp - guest::meeting_time::Meet::kBytes);
    guest::load_meet(*this, m, arg32(0), arg32(1), self);
    if (static_cast<int32_t>(load32(arg32(0) + kOwnIndex)) < static_cast<int32_t>(load32(arg32(1) + kOwnIndex)))
        call_cdecl(*this, gva::Vec3Add, self, {m.pb, m.pb, m.v});
    guest::reach_squared(*this, m, self);
    guest::meeting_time::meeting_frames(*this, m, guest::kForm, self);
    for (const uint32_t c : {0u, 8u}) {
        fld_f32(m.nf);
        fmul(loadf32(m.v + c));
        fadd(loadf32(m.pb + c));
        fstp_f32(m.pb + c);
    }
    uint32_t out = 0;
    fld_f32(m.pb + 8);
    if (fcomp(K(guest::kZTop)) == kAbove) out = 1;
    if (out == 0) {
        fld_f32(m.pb + 8);
        if (fcomp(K(guest::kZBottom)) == kBelow) out = 1;
    }
    if (out == 0) {
        fld_f32(m.pb + 0);
        if (fcomp(K(guest::kXTop)) == kAbove) out = 1;
    }
    if (out == 0) {
        fld_f32(m.pb + 0);
        if (fcomp(K(guest::kXBottom)) == kBelow) out = 1;
    }
    cpu.eax = out;
    frame_leave();
    ret();
}

// (record): the run target +428 = +268 + L D, D the ground direction from +268 to the centre of
// the attacked goal line turned by a random spread, L 420.0 in ball modes 14 and 8, else 300.0.
GUEST_FUNCTION(SetRunTargetTowardGoal, 0x0DB3AF) {
    constexpr GuestVa self = gva::SetRunTargetTowardGoal;
    frame_enter(112);
    const GuestVa goal = cpu.ebp - 16, d = cpu.ebp - 32, r = cpu.ebp - 36, angle = cpu.ebp - 40, len = cpu.ebp - 44;
    const GuestVa m = cpu.ebp - 112;
    const GuestVa p = arg32(0);
    const uint32_t gx = guest::attacking_end::attacked_goal_x(*this, gva::PeriodSwapsEnds, load32(p + kSide), self);
    call_cdecl(*this, gva::Vec4Set, self, {goal, gx, 0, 0});
    call_cdecl(*this, gva::Vec3Sub, self, {d, goal, p + kTarget});
    store32(d + 4, 0);
    call_cdecl(*this, gva::Vec3Normalize, self, {d});
    store32(r, call_cdecl(*this, gva::RandomBelow, self, {200}) - 100);
    GuestVa scale = guest::kSpreadNear;
    if (guest::long_run_mode(*this, self) && load32(p + kSide) != call_cdecl(*this, gva::GetAttackingSide, self))
        scale = guest::kSpreadFar;
    fild32(r);
    fdiv(K(guest::kSpreadDiv));
    fmul(K(scale));
    fstp_f32(angle);
    call_cdecl(*this, gva::Mat4RotationY, self, {m, load32(angle)});
    call_cdecl(*this, gva::MatMulVec, self, {d, m, d});
    store32(len, guest::long_run_mode(*this, self) ? guest::kLongRunBits : guest::kShortRunBits);
    call_cdecl(*this, gva::Vec3AddScaled, self, {p + kRunTarget, p + kTarget, d, load32(len)});
    frame_leave();
    ret();
}

// (record, sx, sy, sz): the velocity's components times the three factors.
GUEST_FUNCTION(ScalePlayerVec284, 0x0DAEB7) {
    frame_enter();
    for (uint32_t c = 0; c < 3; ++c) {
        fld_f32(arg32(0) + kStep + 4 * c);
        fmul(loadf32(arg_addr(1 + c)));
        fstp_f32(arg32(0) + kStep + 4 * c);
    }
    frame_leave();
    ret();
}
