#pragma once
// The steps of the lane target that the lane-target handlers and group 1's kind-choosing handler
// share: a player's position copied, the lane's z in its plain or sign-tested form, the focus
// player's side of the lane, and the target on the lane ahead of or behind the focus player with
// its spread factor and floor.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

namespace guest::lane_steps {
using namespace decisions_b;

// How the spread factor scales the focus player's distance from the lane: not at all, added to
// itself, or times a title constant.
enum class KForm { kOne, kTwice, kConst };
// A row of the lane target: t = P1 - (k |focus z - lane z|) / P2, floored below `floor_limit` to
// `floor_bits`; T.x = focus x + or - t (F(xk) dir).
struct Row {
    KForm k;
    GuestVa k_factor;
    GuestVa floor_limit;
    uint32_t floor_bits;
    bool add;
    GuestVa xk;
};
inline constexpr uint32_t kFloorLow = 0x3E4CCCCD, kFloorHigh = 0x3F19999A;  // 0.2, 0.6
inline constexpr GuestVa kP1 = 0x2311C8, kP2 = 0x231F60, kZero = 0x2311D8;
// The lane side test's limit, 129.59999.
inline constexpr uint32_t kLaneSideLimit = 0x43019999;

// The routine's locals the steps work on.
struct Locals {
    GuestVa focus_pos;  // Vec3
    GuestVa s;          // f32: the lane's sign (sign-tested form)
    GuestVa lane_z;     // f32
    GuestVa t;          // f32
    GuestVa target;     // Vec4
};

// The arguments: (entry, side, focus entry).
inline GuestVa entry_arg() { return arg32(0); }
inline GuestVa side_arg() { return arg32(1); }
inline uint32_t dir_word() { return load32(arg32(1) + kDirection); }

// out = a copy of the position of player `index` (GetPlayer, the record's +236).
inline void copy_position(Routine& rt, GuestVa self, GuestVa out, uint32_t index) {
    const GuestVa p = call_cdecl(rt, gva::GetPlayer, self, {index});
    call_cdecl(rt, gva::Vec3Copy, self, {out, p + player_record::kPosition});
}

// -laneOffset of the entry pushed as a float argument.
inline void push_lane_side(Routine& rt) {
    rt.fld_f32(entry_arg() + kLaneOffset);
    rt.fchs();
    mathsteps::push_st0(rt);
}

// laneZ: laneShift + dir (-laneOffset); in the sign-tested form the shift is added only when the
// focus player's scaled side sign equals the lane's sign s exactly.
inline void lane_z(Routine& rt, GuestVa self, bool sign_tested, const Locals& l) {
    if (!sign_tested) {
        rt.fld_f32(entry_arg() + kLaneOffset);
        rt.fchs();
        rt.fmul(loadf32(side_arg() + kDirection));
        rt.fadd(loadf32(side_arg() + kLaneShift));
        rt.fstp_f32(l.lane_z);
        return;
    }
    rt.fld_f32(entry_arg() + kLaneOffset);
    rt.fchs();
    store32(l.s, (rt.fcomp(K(kZero)) & (kBelow | kUnordered)) ? 0xBF800000 : 0x3F800000);
    call_cdecl(rt, gva::ScaledSignOfZOffset, self, {l.focus_pos, dir_word()});
    rt.fld_f32(entry_arg() + kLaneOffset);
    rt.fchs();
    rt.fmul(loadf32(side_arg() + kDirection));
    rt.fstp_f32(l.lane_z);
    if (rt.fcomp(loadf32(l.s)) == kEqual) {
        rt.fld_f32(side_arg() + kLaneShift);
        rt.fadd(loadf32(l.lane_z));
        rt.fstp_f32(l.lane_z);
    }
}

// IsZScaledAbove(focusPos, 129.59999, -laneOffset, dir): the focus player far out on the lane's
// side of the pitch.
inline uint32_t lane_side_far(Routine& rt, GuestVa self, GuestVa focus_pos) {
    push32(dir_word());
    push_lane_side(rt);
    push32(kLaneSideLimit);
    push32(focus_pos);
    rt.call(gva::IsZScaledAbove, self);
    pop_args(16);
    return cpu.eax;
}

// out = P1 - (k |a - b|) / P2 (the absolute value through AbsF; k 1, 2 or F(k_factor)), then
// floor_bits in its place when it is below F(floor_limit) (ordered).
inline void floored_spread(Routine& rt, GuestVa self, GuestVa a, GuestVa b, KForm k, GuestVa k_factor, GuestVa out,
                           GuestVa floor_limit, uint32_t floor_bits) {
    rt.fld_f32(a);
    rt.fsub(loadf32(b));
    mathsteps::call_st0(rt, gva::AbsF, self);
    if (k == KForm::kTwice)
        rt.fadd(rt.st(0));
    else if (k == KForm::kConst)
        rt.fmul(K(k_factor));
    rt.fdiv(K(kP2));
    rt.fsubr(K(kP1));
    rt.fstp_f32(out);
    rt.fld_f32(out);
    if (rt.fcomp(K(floor_limit)) == kBelow) store32(out, floor_bits);
}

// t of the row, then T = (focus x +- t (F(xk) dir), 0.0, laneZ) through the vector setter.
inline void spread_target(Routine& rt, GuestVa self, const Row& row, const Locals& l) {
    floored_spread(rt, self, l.focus_pos + 8, l.lane_z, row.k, row.k_factor, l.t, row.floor_limit, row.floor_bits);

    push32(load32(l.lane_z));
    push32(0);
    rt.fld_f32(row.xk);
    rt.fmul(loadf32(side_arg() + kDirection));
    rt.fmul(loadf32(l.t));
    if (row.add)
        rt.fadd(loadf32(l.focus_pos + 0));
    else
        rt.fsubr(loadf32(l.focus_pos + 0));
    mathsteps::push_st0(rt);
    push32(l.target);
    rt.call(gva::Vec4Set, self);
    pop_args(16);
}

// target = (F(x_factor) dir, 0.0, F(z_factor) (dir zs)) through the vector setter: the fixed points
// of groups 4 to 7, made of the side's direction and a z side.
inline void fixed_point(Routine& rt, GuestVa self, GuestVa target, GuestVa x_factor, GuestVa z_factor, GuestVa zs) {
    rt.fld_f32(side_arg() + kDirection);
    rt.fmul(loadf32(zs));
    rt.fmul(K(z_factor));
    mathsteps::push_st0(rt);
    push32(0);
    rt.fld(K(x_factor));
    rt.fmul(loadf32(side_arg() + kDirection));
    mathsteps::push_st0(rt);
    push32(target);
    rt.call(gva::Vec4Set, self);
    pop_args(16);
}
}  // namespace guest::lane_steps
