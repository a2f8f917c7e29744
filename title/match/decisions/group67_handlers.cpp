// The support-point handlers of groups 6 and 7: one body each, with the members' differences as
// parameters. A handler sends the player to a support point ahead of the focus player in a lane
// (group 6: chosen from the z sides of the two players; group 7: from the entry's flank), held
// within 180..1404 along the direction of play and back to the opponents' rearmost line when the
// player already stands beyond it or the entry is in kind 2; or to a fixed point made of z sides
// while play is held or the focus player is out of the pattern; or, in match phase 5 with ball
// mode 6, to the fixed point of the match slot-6 player.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/decisions/lane_steps.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

namespace guest {
namespace {
using namespace decisions_b;
using namespace lane_steps;

constexpr uint32_t kPlus = 0x3F800000, kMinus = 0xBF800000;
constexpr uint32_t kDeepFocus = 0x4469FFFF, kWideHold = 0x44276666, kWide = 0x43019999, kOwnWide = float_arg(432.0f),
                   kLaneBound = float_arg(540.0f), kOwnBeyond = 0x442CCCCD;  // 935.99994, 669.6, 129.59999, 691.2
constexpr uint32_t kBandMax = float_arg(1404.0f), kBandMin = float_arg(180.0f);
constexpr GuestVa kScale = 0x231228, kLead = 0x2325F0, kFlankLane = 0x2325F8, kDeepLane = 0x2322FC;
constexpr GuestVa kCorrection = 0x231F60, kCorrectionFactor = 0x231AB4, kMargin = 0x231F64, kMarginFactor = 0x231F68;
constexpr GuestVa kSameX = 0x2325DC, kSameZ = 0x2325E0, kOtherX = 0x2325FC, kOtherZ = 0x232600;
constexpr uint32_t kHeldPhase = 6, kHeldFlag = 0x08000000, kSlotPhase = 5, kSlotBallMode = 6, kLimitedKind = 2;

enum class Advance { kF5F4, kByGroup6, kTwoFactors };
struct Member {
    GuestVa self;
    bool group7;
    bool own_first;       // 6C, 7C fetch the entry's player first
    bool corner_first;    // 6C, 7C: the wide end zone holds first
    bool deep_wide_hold;  // 6A, 6B, 7A, 7B
    bool forward_rule;    // 6C: the forward branch; 7C: the deep-focus rule
    uint32_t lane_bound;  // group 7's B
    bool w_factor;        // 6C, 7C: W = F(0x2325D0)
    GuestVa floor_limit;
    uint32_t floor_bits;
    Advance advance;
    bool unequal_hold;    // 6C's hold point
};

struct Frame {
    GuestVa own_pos, focus_pos, target, focus_player, flank, lane_sign, z, t, line, own_side, focus_side, q, limited, record;
    static Frame at(GuestVa ebp) {
        return {ebp - 16, ebp - 32, ebp - 48, ebp - 52, ebp - 56, ebp - 60, ebp - 64,
                ebp - 68, ebp - 72, ebp - 76, ebp - 80, ebp - 84, ebp - 88, ebp - 92};
    }
};
constexpr uint32_t kFrameBytes = 92;

GuestVa entry() { return arg32(0); }
GuestVa side() { return arg32(1); }
GuestVa focus_entry() { return arg32(2); }

void copy_from(Routine& rt, GuestVa self, GuestVa out, GuestVa player) {
    call_cdecl(rt, gva::Vec3Copy, self, {out, call_cdecl(rt, gva::PlayerPositionAddr, self, {player})});
}
// st(0) -> `out`: the scaled side sign of v.
void scaled_side(Routine& rt, GuestVa self, GuestVa v, GuestVa out) {
    call_cdecl(rt, gva::ScaledSignOfZOffset, self, {v, dir_word()});
    rt.fstp_f32(out);
}
bool z_above(Routine& rt, GuestVa self, GuestVa v, uint32_t limit, uint32_t a) {
    return call_cdecl(rt, gva::IsZScaledAbove, self, {v, limit, a, dir_word()}) != 0;
}
// The pair point: the equal form when zs equals r exactly, else the other.
void pair_point(Routine& rt, GuestVa self, const Frame& f, GuestVa zs, GuestVa r) {
    rt.fld_f32(zs);
    if (rt.fcomp(loadf32(r)) == kEqual)
        fixed_point(rt, self, f.target, kSameX, kSameZ, zs);
    else
        fixed_point(rt, self, f.target, kOtherX, kOtherZ, zs);
}
// z = laneShift + dir (sign F(a)), or without the shift.
void lane_of(Routine& rt, GuestVa out, GuestVa sign, GuestVa factor, bool shift) {
    rt.fld_f32(sign);
    rt.fmul(K(factor));
    rt.fmul(loadf32(side() + kDirection));
    if (shift) rt.fadd(loadf32(side() + kLaneShift));
    rt.fstp_f32(out);
}
// The deep focus player's side: -1.0 wide on the +z side, +1.0 on the -z side, else the own
// player's side of him.
void deep_sign(Routine& rt, GuestVa self, const Frame& f, GuestVa out, bool forward) {
    if (z_above(rt, self, f.focus_pos, kWide, kPlus)) {
        store32(out, forward ? kMinus : kPlus);
    } else if (z_above(rt, self, f.focus_pos, kWide, kMinus)) {
        store32(out, forward ? kPlus : kMinus);
    } else {
        call_cdecl(rt, gva::SignOfZOffset, self, {f.own_pos, f.focus_pos, dir_word()});
        rt.fstp_f32(out);
    }
}

// Group 6's lane: the sign from the two players' z sides, the z by the lane test, the side correction.
void group6_lane(Routine& rt, GuestVa self, const Frame& f) {
    rt.fld_f32(f.own_pos + 0);
    rt.fsub(loadf32(f.focus_pos + 0));
    rt.fmul(loadf32(side() + kDirection));
    if (rt.fcomp(K(kLead)) != kAbove) {
        scaled_side(rt, self, f.own_pos, f.lane_sign);
    } else if (z_above(rt, self, f.own_pos, kOwnWide, kPlus) || z_above(rt, self, f.own_pos, kOwnWide, kMinus)) {
        scaled_side(rt, self, f.own_pos, f.lane_sign);
    } else {
        deep_sign(rt, self, f, f.lane_sign, false);
    }
    push32(dir_word());
    rt.fld_f32(f.lane_sign);
    rt.fmul(K(kScale));
    mathsteps::push_st0(rt);
    push32(kLaneBound);
    push32(f.focus_pos);
    rt.call(gva::IsZScaledAbove, self);
    pop_args(16);
    if (cpu.eax != 0) {
        rt.fld_f32(entry() + kLaneOffset);
        rt.fmul(loadf32(f.lane_sign));
        rt.fmul(loadf32(side() + kDirection));
        rt.fadd(loadf32(side() + kLaneShift));
        rt.fstp_f32(f.z);
    } else {
        lane_of(rt, f.z, f.lane_sign, kFlankLane, false);
    }
    call_cdecl(rt, gva::SignOfZOffsetB, self, {load32(f.z), f.focus_pos, dir_word()});
    rt.fstp_f32(f.q);
    call_cdecl(rt, gva::SignOfZOffset, self, {f.own_pos, f.focus_pos, dir_word()});
    if (rt.fcomp(loadf32(f.q)) != kEqual && !z_above(rt, self, f.own_pos, kOwnBeyond, load32(f.lane_sign))) {
        rt.fld_f32(side() + kDirection);
        rt.fmul(loadf32(f.lane_sign));
        rt.fmul(K(kCorrectionFactor));
        rt.fmul(K(kCorrection));
        rt.fadd(loadf32(f.focus_pos + 8));
        rt.fstp_f32(f.z);
    }
}

// Group 7's lane from the flank sign.
void group7_lane(Routine& rt, GuestVa self, const Member& m, const Frame& f) {
    push32(dir_word());
    rt.fld_f32(f.flank);
    rt.fmul(K(kScale));
    mathsteps::push_st0(rt);
    push32(m.lane_bound);
    push32(f.focus_pos);
    rt.call(gva::IsZScaledAbove, self);
    pop_args(16);
    if (cpu.eax != 0) {
        rt.fld_f32(entry() + kLaneOffset);
        rt.fchs();
        rt.fmul(loadf32(side() + kDirection));
        rt.fadd(loadf32(side() + kLaneShift));
        rt.fstp_f32(f.z);
    } else {
        lane_of(rt, f.z, f.flank, kFlankLane, false);
    }
}

// The support point and its line limit; `limited` set when the limit applies.
void support_point(Routine& rt, GuestVa self, const Member& m, const Frame& f) {
    floored_spread(rt, self, f.focus_pos + 8, f.z, m.w_factor ? KForm::kConst : KForm::kOne, 0x2325D0, f.t, m.floor_limit,
                   m.floor_bits);

    push32(load32(f.z));
    push32(0);
    switch (m.advance) {
        case Advance::kF5F4:
            rt.fld(K(0x2325F4));
            rt.fmul(loadf32(side() + kDirection));
            break;
        case Advance::kByGroup6:
            rt.fld(K(load32(focus_entry() + kGroupIndex) == 6 ? 0x2325EC : 0x2325C4));
            rt.fmul(loadf32(side() + kDirection));
            break;
        case Advance::kTwoFactors:
            rt.fld(K(0x232090));
            rt.fmul(loadf32(side() + kDirection));
            rt.fmul(K(0x2325F0));
            break;
    }
    rt.fmul(loadf32(f.t));
    rt.fadd(loadf32(f.focus_pos + 0));
    mathsteps::push_st0(rt);
    push32(f.target);
    rt.call(gva::Vec4Set, self);
    pop_args(16);
    call_cdecl(rt, gva::ClampXScaled, self, {f.target, kBandMax, kBandMin, dir_word()});

    call_cdecl(rt, gva::SideRearmostX, self, {load32(side() + match_side::kSideOpponent)});
    rt.fld(K(kMarginFactor));
    rt.fmul(loadf32(side() + kDirection));
    rt.fmul(K(kMargin));
    rt.faddp(1);
    rt.fstp_f32(f.line);
    if (load32(entry() + kDecisionKind) == kLimitedKind ||
        call_cdecl(rt, gva::IsXBeyondLimit, self, {f.own_pos, load32(f.line), dir_word()}) != 0) {
        call_cdecl(rt, gva::LimitXWithMargin, self, {f.target, load32(f.line), dir_word()});
        store32(f.limited, 1);
    }
}

void support_handler(Routine& rt, const Member& m) {
    const GuestVa self = m.self;
    frame_enter(kFrameBytes);
    const Frame f = Frame::at(cpu.ebp);
    if (m.group7) {
        call_cdecl(rt, gva::SignOfWord12, self, {entry()});
        rt.fstp_f32(f.flank);
    }
    store32(f.limited, 0);
    if (m.own_first) {
        copy_from(rt, self, f.own_pos, call_cdecl(rt, gva::GetPlayer, self, {load32(entry() + kPlayerIndex)}));
        store32(f.focus_player, call_cdecl(rt, gva::GetPlayer, self, {load32(focus_entry() + kPlayerIndex)}));
    } else {
        store32(f.focus_player, call_cdecl(rt, gva::GetPlayer, self, {load32(focus_entry() + kPlayerIndex)}));
        copy_from(rt, self, f.own_pos, call_cdecl(rt, gva::GetPlayer, self, {load32(entry() + kPlayerIndex)}));
    }
    copy_from(rt, self, f.focus_pos, load32(f.focus_player));

    bool hold = m.corner_first && call_cdecl(rt, gva::PlayerInWideEndZone, self, {load32(f.focus_player)}) != 0;
    hold = hold || call_cdecl(rt, gva::GetMatchPhase, self) == kHeldPhase;
    hold = hold || call_cdecl(rt, gva::ObjTestFlags, self, {load32(f.focus_player), kHeldFlag}) != 0;
    bool side_known = false;  // the focus player's side, found by the deep and wide test
    if (!hold && m.deep_wide_hold &&
        call_cdecl(rt, gva::IsXScaledAbove, self, {f.focus_pos, kDeepFocus, dir_word()}) != 0) {
        scaled_side(rt, self, f.focus_pos, f.focus_side);
        hold = side_known = z_above(rt, self, f.focus_pos, kWideHold, load32(f.focus_side));
    }

    if (hold) {
        if (m.group7) {
            if (!side_known) scaled_side(rt, self, f.focus_pos, f.focus_side);
            pair_point(rt, self, f, f.focus_side, f.flank);
        } else if (m.unequal_hold) {
            scaled_side(rt, self, f.focus_pos, f.focus_side);
            fixed_point(rt, self, f.target, kOtherX, kOtherZ, f.focus_side);
        } else {
            scaled_side(rt, self, f.own_pos, f.own_side);
            if (!side_known) scaled_side(rt, self, f.focus_pos, f.focus_side);
            pair_point(rt, self, f, f.focus_side, f.own_side);
        }
    } else if (call_cdecl(rt, gva::GetMatchPhase, self) == kSlotPhase &&
               call_cdecl(rt, gva::GetBallMode, self) == kSlotBallMode) {
        scaled_side(rt, self, f.own_pos, f.own_side);
        // The slot-6 player's position; with the slot empty (no record) the focus player's stays.
        const GuestVa slot_player = call_cdecl(rt, gva::GetPlayer, self, {call_cdecl(rt, gva::GetMatchSlot6, self)});
        if (slot_player != 0) copy_from(rt, self, f.focus_pos, slot_player);
        scaled_side(rt, self, f.focus_pos, f.focus_side);
        pair_point(rt, self, f, f.focus_side, f.own_side);
    } else {
        bool lane_done = false;
        if (m.forward_rule && call_cdecl(rt, gva::IsXScaledAbove, self, {f.focus_pos, kDeepFocus, dir_word()}) != 0) {
            if (!m.group7) {
                deep_sign(rt, self, f, f.lane_sign, true);
                lane_of(rt, f.z, f.lane_sign, kDeepLane, true);
                lane_done = true;
            } else if (load32(focus_entry() + kGroupIndex) == 8) {
                scaled_side(rt, self, f.focus_pos, f.q);
                rt.fld_f32(f.q);
                if (rt.fcomp(loadf32(f.flank)) == kEqual)
                    lane_of(rt, f.z, f.flank, kFlankLane, false);
                else
                    lane_of(rt, f.z, f.flank, kDeepLane, true);
                lane_done = true;
            }
        }
        if (!lane_done) {
            if (m.group7)
                group7_lane(rt, self, m, f);
            else
                group6_lane(rt, self, f);
        }
        support_point(rt, self, m, f);
    }
    store32(f.record, call_cdecl(rt, load32(f.limited) == 1 ? gva::PickPointDecision2 : gva::PickPointDecision1, self,
                                 {entry(), side(), focus_entry(), f.target}));
    call_cdecl(rt, gva::ApplyDecision, self, {entry(), load32(f.record)});
    frame_leave();
    ret();
}

constexpr uint32_t kFloor08 = 0x3F4CCCCD, kFloor075 = 0x3F400000, kBound388 = 0x43C26667;
}  // namespace
}  // namespace guest

// (entry, side, focus entry): the group 6 handlers.
GUEST_FUNCTION(SupportPointHandler6A, 0x10C278) {
    support_handler(*this, {gva::SupportPointHandler6A, false, false, false, true, false, 0, false, 0x2313E4, kFloor08,
                            Advance::kF5F4, false});
}
GUEST_FUNCTION(SupportPointHandler6B, 0x10C7CC) {
    support_handler(*this, {gva::SupportPointHandler6B, false, false, false, true, false, 0, false, 0x231FC0, kFloor075,
                            Advance::kByGroup6, false});
}
GUEST_FUNCTION(SupportPointHandler6C, 0x10CD53) {
    support_handler(*this, {gva::SupportPointHandler6C, false, true, true, false, true, 0, true, 0x231FC0, kFloor075,
                            Advance::kTwoFactors, true});
}
// The group 7 handlers.
GUEST_FUNCTION(SupportPointHandler7A, 0x10D3C7) {
    support_handler(*this, {gva::SupportPointHandler7A, true, false, false, true, false, kLaneBound, false, 0x2313E4,
                            kFloor08, Advance::kF5F4, false});
}
GUEST_FUNCTION(SupportPointHandler7B, 0x10D798) {
    support_handler(*this, {gva::SupportPointHandler7B, true, false, false, true, false, kBound388, false, 0x231FC0,
                            kFloor075, Advance::kByGroup6, false});
}
GUEST_FUNCTION(SupportPointHandler7C, 0x10DB9C) {
    support_handler(*this, {gva::SupportPointHandler7C, true, true, true, false, true, kBound388, true, 0x231FC0,
                            kFloor075, Advance::kTwoFactors, false});
}
