// Where and when the ball passes the vertical plane through the goal-defending player: the
// straight path with gravity, or the ball logic's curved path; the point becomes the player's
// target, the frames until then go to the ball record, and the point is classified into a zone of
// a grid 15 columns wide, counted across the plane from a side point, and rows by height. Each
// call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/keeper/keeper_steps.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Add, 0x06E1C0)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

using namespace player_record;

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8, kFrameRound = 0x2311C8;
// The gravity term's two factors; the highest crossing still within reach and the reach around
// the player's foot point.
constexpr GuestVa kGravityA = 0x23120C, kGravityB = 0x23202C, kReachHeight = 0x231FBC, kReachRadius = 0x232038;
// The grid: the side point lies kGridWidth / [kSideDiv] across, rows kGridHeight / [kRowDiv]
// high, columns kGridWidth / [kColDiv] wide.
constexpr GuestVa kSideDiv = 0x2311DC, kRowDiv = 0x2313EC, kColDiv = 0x232144;
constexpr float kGridHeight = 80.0f, kGridWidth = 240.0f;
constexpr uint32_t kColumns = 15, kNoZone = 0xFFFFFFFF;
constexpr uint32_t kMinusOneBits = 0xBF800000;
constexpr float kCurvedRange = 200.0f;
// The plane on the stack: the point q in a 16-byte slot, the normal n after it.
constexpr uint32_t kPlaneNormal = 16;

// SetBallFD0((float) trunc(t + [kFrameRound])), with `scratch` the word the integer passes through.
void store_frames(Routine& rt, GuestVa t, GuestVa scratch, GuestVa self) {
    rt.fld_f32(t);
    rt.fadd(K(kFrameRound));
    rt.call(gva::CrtFloatToInt, self);
    store32(scratch, cpu.eax);
    rt.fild32(scratch);
    rt.fstp_f32(scratch);
    call_cdecl(rt, gva::SetBallFD0, self, {load32(scratch)});
}

// trunc(value / (span / [divisor])).
uint32_t cells(Routine& rt, GuestVa value, float span, GuestVa divisor, GuestVa self) {
    rt.fld_f32(value);
    rt.fld(span);
    rt.fdiv(K(divisor));
    rt.fdivp(1);
    rt.call(gva::CrtFloatToInt, self);
    return cpu.eax;
}

// The zone of the crossing point `point` in the plane (whose normal loses its height here): the
// row by the point's height, the column by its ground distance from the side point.
// `locals` gives 60 bytes of the caller's frame.
uint32_t zone_of(Routine& rt, GuestVa point, GuestVa plane, GuestVa locals, GuestVa self) {
    const GuestVa up = locals, side = locals + 16, ground = locals + 32, dist = locals + 48;
    const GuestVa scale = locals + 52, row = locals + 56;
    const GuestVa normal = plane + kPlaneNormal;
    storef32(normal + 4, 0.0f);
    call_cdecl(rt, gva::Vec4Set, self, {up, float_arg(0.0f), float_arg(1.0f), float_arg(0.0f)});
    call_cdecl(rt, gva::Vec3Cross, self, {side, normal, up});
    rt.fld(kGridWidth);
    rt.fdiv(K(kSideDiv));
    rt.fstp_f32(scale);
    call_cdecl(rt, gva::Vec3Scale, self, {side, side, load32(scale)});
    call_cdecl(rt, gva::Vec3Add, self, {side, side, plane});
    call_cdecl(rt, gva::Vec4Set, self, {ground, load32(point), float_arg(0.0f), load32(point + 8)});
    call_cdecl(rt, gva::Vec3Sub, self, {ground, side, ground});
    call_cdecl(rt, gva::Vec3Length, self, {ground});
    rt.fstp_f32(dist);
    store32(row, cells(rt, point + 4, kGridHeight, kRowDiv, self));
    const uint32_t col = cells(rt, dist, kGridWidth, kColDiv, self);
    return col + kColumns * load32(row);
}
}  // namespace

void keeper::player_plane(Routine& rt, GuestVa player, GuestVa plane, GuestVa self) {
    call_cdecl(rt, gva::GetModelPartPos, self, {player, 0, plane});
    storef32(plane + 4, 0.0f);
    const GuestVa normal = call_cdecl(rt, gva::PlayerVec348Addr, self, {player});
    call_cdecl(rt, gva::Vec3Copy, self, {plane + kPlaneNormal, normal});
}
}  // namespace guest

// (out, plane, anyHeight): the ball's straight path from vector 2 by vector 9 a frame meets the
// plane at t frames; a crossing behind the ball, at or beyond the horizon, or never (a path
// parallel to the plane) stores -1.0 as the frame count and answers 0 with out untouched.
// Otherwise the count is stored, out is the point with the fall of gravity, and eax 1 when
// anyHeight is set, or the point is low enough and near enough to the plane's foot point.
GUEST_FUNCTION(PredictStraightPlaneCrossing, 0x0F03F6) {
    constexpr GuestVa self = gva::PredictStraightPlaneCrossing;
    frame_enter(40);
    const GuestVa p = cpu.ebp - 4, v = cpu.ebp - 8, d = cpu.ebp - 12, t = cpu.ebp - 16;
    const GuestVa g = cpu.ebp - 20, frames = cpu.ebp - 24, w = cpu.ebp - 40;
    store32(p, call_cdecl(*this, gva::GetBallVec2, self));
    store32(v, call_cdecl(*this, gva::GetBallVec9, self));
    const auto q = [&](uint32_t i) { return arg32(1) + 4 * i; };
    const auto n = [&](uint32_t i) { return arg32(1) + kPlaneNormal + 4 * i; };
    fld_f32(n(0));
    fmul(loadf32(q(0)));
    fld_f32(n(2));
    fmul(loadf32(q(2)));
    faddp(1);
    fchs();
    fstp_f32(d);
    fld_f32(n(0));
    fmul(loadf32(load32(p) + 0));
    fld_f32(n(2));
    fmul(loadf32(load32(p) + 8));
    faddp(1);
    fadd(loadf32(d));
    fchs();
    fld_f32(n(0));
    fmul(loadf32(load32(v) + 0));
    fld_f32(n(2));
    fmul(loadf32(load32(v) + 8));
    faddp(1);
    fdivp(1);
    fstp_f32(t);
    bool miss = false;
    fld_f32(t);
    if (fcomp(K(kZero)) & kBelow) {
        miss = true;
    } else {
        call(gva::GetBallFC8, self);
        if (!(fcomp(loadf32(t)) & kAbove)) miss = true;
    }
    if (miss) {
        call_cdecl(*this, gva::SetBallFD0, self, {kMinusOneBits});
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    store_frames(*this, t, frames, self);
    call(gva::GetFrameStep, self);
    fmul(K(kGravityB));
    call(gva::GetFrameStep, self);
    fmulp(1);
    fmul(K(kGravityA));
    fstp_f32(g);
    const auto o = [&](uint32_t i) { return arg32(0) + 4 * i; };
    fld_f32(load32(v) + 0);
    fmul(loadf32(t));
    fadd(loadf32(load32(p) + 0));
    fstp_f32(o(0));
    fld_f32(load32(v) + 4);
    fmul(loadf32(t));
    fadd(loadf32(load32(p) + 4));
    fld_f32(t);
    fmul(loadf32(g));
    fmul(loadf32(t));
    faddp(1);
    fstp_f32(o(1));
    fld_f32(load32(v) + 8);
    fmul(loadf32(t));
    fadd(loadf32(load32(p) + 8));
    fstp_f32(o(2));
    if (arg32(2) != 0) {
        cpu.eax = 1;
    } else {
        fld_f32(o(1));
        if (fcomp(K(kReachHeight)) & (kBelow | kEqual)) {
            call_cdecl(*this, gva::Vec4Set, self, {w, load32(o(0)), load32(q(1)), load32(o(2))});
            call_cdecl(*this, gva::Vec3Sub, self, {w, w, arg32(1)});
            call_cdecl(*this, gva::Vec3Length, self, {w});
            cpu.eax = (fcomp(K(kReachRadius)) & (kBelow | kEqual)) ? 1 : 0;
        } else {
            cpu.eax = 0;
        }
    }
    frame_leave();
    ret();
}

// (player, anyHeight): eax the zone of the straight crossing (PredictStraightPlaneCrossing, which
// also stores the frame count), copied to the target +268; -1 and the target untouched on a miss.
GUEST_FUNCTION(ComputeCrossingZone, 0x0EFFBA) {
    constexpr GuestVa self = gva::ComputeCrossingZone;
    frame_enter(132);
    const GuestVa plane = cpu.ebp - 32, point = cpu.ebp - 48, result = cpu.ebp - 52, locals = cpu.ebp - 112;
    store32(result, kNoZone);
    keeper::player_plane(*this, arg32(0), plane, self);
    if (call_cdecl(*this, gva::PredictStraightPlaneCrossing, self, {point, plane, arg32(1)}) == 1) {
        store32(result, zone_of(*this, point, plane, locals, self));
        call_cdecl(*this, gva::Vec3Copy, self, {arg32(0) + kTarget, point});
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// (player): as ComputeCrossingZone along the ball logic's curved path (range 200): the point goes
// to the target +268 whatever the prediction answers; only the answer -1.0 exactly is a miss (-1,
// nothing stored); otherwise the frame count is stored, rounded as the straight one.
GUEST_FUNCTION(ComputeCrossingZoneCurved, 0x0EFD99) {
    constexpr GuestVa self = gva::ComputeCrossingZoneCurved;
    frame_enter(136);
    const GuestVa plane = cpu.ebp - 32, point = cpu.ebp - 48, result = cpu.ebp - 52, locals = cpu.ebp - 112;
    const GuestVa t = cpu.ebp - 116, frames = cpu.ebp - 120;
    store32(result, kNoZone);
    keeper::player_plane(*this, arg32(0), plane, self);
    call_cdecl(*this, gva::PredictBallPlaneCrossing, self, {point, plane, float_arg(kCurvedRange)});
    fstp_f32(t);
    call_cdecl(*this, gva::Vec3Copy, self, {arg32(0) + kTarget, point});
    if (load32(t) != kMinusOneBits) {
        store_frames(*this, t, frames, self);
        store32(result, zone_of(*this, point, plane, locals, self));
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
