// The three support-point handlers of group 5. The twins send the player to a point on his lane
// (or, behind a deep focus player, to the side of the pitch the focus player leaves open) ahead
// of the focus player by a floored closeness factor, held within 180..1368 along the direction of
// play and back to the opponents' rearmost line; or, while play is held (the focus player in the
// wide end zone, match phase 6 or the focus player's flag 0x08000000), to a fixed hold point. The
// second handler runs a state machine over the entry's kind through the title's tables: it keeps
// a run while its hold count lasts and nothing stops it, chooses kind 1, kind 3 or a run through
// the lane-run pickers, hands kind 1 after a run over to standing, and builds the lane point, the
// hold point, a stand-here record or a run-ahead record.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/decisions/lane_steps.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

namespace guest {
namespace {
using namespace decisions_b;
using namespace lane_steps;

constexpr uint32_t kPlus = 0x3F800000, kMinus = 0xBF800000;
constexpr uint32_t kDeepFocus = 0x4469FFFF, kWide = 0x43019999;  // 935.99994, 129.59999
constexpr GuestVa kTwo = 0x2311DC, kWideLane = 0x2322FC;
constexpr GuestVa kHoldX = 0x2325E4, kHoldZ = 0x2325E8;
constexpr uint32_t kHeldPhase = 6, kHeldFlag = 0x08000000;
constexpr uint32_t kBandMax = float_arg(1368.0f), kBandMin = float_arg(180.0f);

// The vectors and words of a group 5 handler's frame.
struct Frame {
    GuestVa own_pos, focus_pos, target, focus_player, z, g, r, s, line_x, record, n;
    static Frame at(GuestVa ebp) {
        return {ebp - 16, ebp - 32, ebp - 48, ebp - 52, ebp - 56, ebp - 60, ebp - 64, ebp - 68, ebp - 72, ebp - 76, ebp - 80};
    }
};
constexpr uint32_t kFrameBytes = 80;

GuestVa entry() { return arg32(0); }
GuestVa side() { return arg32(1); }
GuestVa focus_entry() { return arg32(2); }

// Both positions through the position accessor, own first; the focus player's record kept.
void positions(Routine& rt, GuestVa self, const Frame& f) {
    call_cdecl(rt, gva::Vec3Copy, self,
               {f.own_pos, call_cdecl(rt, gva::PlayerPositionAddr, self,
                                      {call_cdecl(rt, gva::GetPlayer, self, {load32(entry() + kPlayerIndex)})})});
    store32(f.focus_player, call_cdecl(rt, gva::GetPlayer, self, {load32(focus_entry() + kPlayerIndex)}));
    call_cdecl(rt, gva::Vec3Copy, self, {f.focus_pos, call_cdecl(rt, gva::PlayerPositionAddr, self, {load32(f.focus_player)})});
}
// laneShift / 2 + dir (-laneOffset), stored at `out`.
void lane_z(Routine& rt, GuestVa out) {
    rt.fld_f32(side() + kLaneShift);
    rt.fdiv(K(kTwo));
    rt.fld_f32(entry() + kLaneOffset);
    rt.fchs();
    rt.fmul(loadf32(side() + kDirection));
    rt.faddp(1);
    rt.fstp_f32(out);
}
// Play held: the focus player in the wide end zone, else phase 6, else his flag 0x08000000.
bool held(Routine& rt, GuestVa self, const Frame& f) {
    return call_cdecl(rt, gva::PlayerInWideEndZone, self, {load32(f.focus_player)}) != 0 ||
           call_cdecl(rt, gva::GetMatchPhase, self) == kHeldPhase ||
           call_cdecl(rt, gva::ObjTestFlags, self, {load32(f.focus_player), kHeldFlag}) != 0;
}
// The hold point: (F(0x2325E4) dir, 0.0, F(0x2325E8) (dir s)), s the focus player's scaled side.
void hold_point(Routine& rt, GuestVa self, const Frame& f) {
    call_cdecl(rt, gva::ScaledSignOfZOffset, self, {f.focus_pos, dir_word()});
    rt.fstp_f32(f.s);
    fixed_point(rt, self, f.target, kHoldX, kHoldZ, f.s);
}
// The lane point's z: the lane, or behind a deep focus player the side he leaves open.
void point_z(Routine& rt, GuestVa self, const Frame& f) {
    if (call_cdecl(rt, gva::IsXScaledAbove, self, {f.focus_pos, kDeepFocus, dir_word()}) == 0) {
        lane_z(rt, f.z);
        return;
    }
    if (call_cdecl(rt, gva::IsZScaledAbove, self, {f.focus_pos, kWide, kPlus, dir_word()}) != 0) {
        store32(f.g, kMinus);
    } else if (call_cdecl(rt, gva::IsZScaledAbove, self, {f.focus_pos, kWide, kMinus, dir_word()}) != 0) {
        store32(f.g, kPlus);
    } else {
        call_cdecl(rt, gva::SignOfZOffset, self, {f.own_pos, f.focus_pos, dir_word()});
        rt.fstp_f32(f.g);
    }
    rt.fld_f32(f.g);
    rt.fmul(K(kWideLane));
    rt.fmul(loadf32(side() + kDirection));
    rt.fadd(loadf32(side() + kLaneShift));
    rt.fstp_f32(f.z);
}
// The forward offset r (...): r (dir F(a)), r (F(a) dir), or r (F(a) (F(b) dir)).
enum class Offset { kDirTimes, kTimesDir, kTwoFactors };
struct LanePoint {
    GuestVa floor_limit;
    uint32_t floor_bits;
    Offset form;
    GuestVa a, b;
};
// The lane point into the target, clamped into 180..1368 and limited to the line `line_x`.
void lane_point(Routine& rt, GuestVa self, const Frame& f, const LanePoint& p, GuestVa factor, bool line_now) {
    point_z(rt, self, f);
    floored_spread(rt, self, f.focus_pos + 8, f.z, KForm::kOne, 0, f.r, p.floor_limit, p.floor_bits);

    push32(load32(f.z));
    push32(0);
    switch (p.form) {
        case Offset::kDirTimes:
            rt.fld_f32(side() + kDirection);
            rt.fmul(K(factor));
            break;
        case Offset::kTimesDir:
            rt.fld(K(factor));
            rt.fmul(loadf32(side() + kDirection));
            break;
        case Offset::kTwoFactors:
            rt.fld(K(p.b));
            rt.fmul(loadf32(side() + kDirection));
            rt.fmul(K(factor));
            break;
    }
    rt.fmul(loadf32(f.r));
    rt.fadd(loadf32(f.focus_pos + 0));
    mathsteps::push_st0(rt);
    push32(f.target);
    rt.call(gva::Vec4Set, self);
    pop_args(16);
    call_cdecl(rt, gva::ClampXScaled, self, {f.target, kBandMax, kBandMin, dir_word()});
    if (line_now) {
        call_cdecl(rt, gva::SideRearmostX, self, {load32(side() + match_side::kSideOpponent)});
        rt.fstp_f32(f.line_x);
    }
    call_cdecl(rt, gva::LimitXWithMargin, self, {f.target, load32(f.line_x), dir_word()});
}

void twin(Routine& rt, GuestVa self, const LanePoint& p) {
    frame_enter(kFrameBytes);
    const Frame f = Frame::at(cpu.ebp);
    positions(rt, self, f);
    if (held(rt, self, f))
        hold_point(rt, self, f);
    else
        lane_point(rt, self, f, p, p.a, true);
    store32(f.record, call_cdecl(rt, gva::PickPointDecision1, self, {entry(), side(), focus_entry(), f.target}));
    call_cdecl(rt, gva::ApplyDecision, self, {entry(), load32(f.record)});
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (entry, side, focus entry): group 5's first handler, floor 0.8 below F(0x2313E4).
GUEST_FUNCTION(SupportPointHandler5A, 0x10B58C) {
    twin(*this, gva::SupportPointHandler5A, {0x2313E4, 0x3F4CCCCD, Offset::kDirTimes, 0x2320F4, 0});
}
// Group 5's third handler, floor 0.75 below F(0x231FC0), the offset of two factors.
GUEST_FUNCTION(SupportPointHandler5C, 0x10BF15) {
    twin(*this, gva::SupportPointHandler5C, {0x231FC0, 0x3F400000, Offset::kTwoFactors, 0x2325F0, 0x232090});
}

// (entry, side, focus entry): group 5's decision-kind handler.
GUEST_FUNCTION(SupportPointHandler5B, 0x10B7F9) {
    constexpr GuestVa self = gva::SupportPointHandler5B;
    constexpr GuestVa kKeepBytes = 0x10BEF1, kKeepCases = 0x10BEE1, kBuildBytes = 0x10BF0C, kBuildCases = 0x10BEFC;
    constexpr GuestVa kKeepLabels[4] = {0x10BA5A, 0x10BA66, 0x10BA74, 0x10BAB5};
    constexpr GuestVa kBuildLabels[4] = {0x10BC5D, 0x10BC88, 0x10BCFB, 0x10BEB2};
    constexpr LanePoint kLane{0x231FC0, 0x3F400000, Offset::kTimesDir, 0, 0};
    constexpr GuestVa kForwardGroup6 = 0x2325EC, kForward = 0x2325C4;
    frame_enter(kFrameBytes + 4);
    const Frame f = Frame::at(cpu.ebp);
    const GuestVa lane = cpu.ebp - 84;

    positions(*this, self, f);
    lane_z(*this, lane);
    auto behind_by = [&](float m) { return call_cdecl(*this, gva::IsBehindXBy, self, {f.own_pos, f.focus_pos, float_arg(m), dir_word()}) != 0; };
    auto ahead_by = [&](float m) { return call_cdecl(*this, gva::IsAheadXBy, self, {f.own_pos, f.focus_pos, float_arg(m), dir_word()}) != 0; };
    auto z_below = [&](uint32_t limit) { return call_cdecl(*this, gva::IsZDistanceBelow, self, {f.focus_pos, f.own_pos, limit}) != 0; };
    const bool behind216 = behind_by(-216.0f);
    const bool behind_focus = call_cdecl(*this, gva::IsBehindX, self, {f.own_pos, f.focus_pos, dir_word()}) != 0;
    const bool ahead360 = ahead_by(360.0f);
    const bool ahead576 = ahead_by(576.0f);
    fld_f32(f.own_pos + 8);
    fsub(loadf32(lane));
    mathsteps::call_st0(*this, gva::AbsF, self);
    const bool off_lane = fcomp(K(0x2325D4)) == kAbove;
    const bool z130 = z_below(0x43019999);
    const bool z302 = z_below(0x43973333);
    const bool z_far = !z_below(0x442CCCCD);
    const bool focus_speed = call_cdecl(*this, gva::PlayerSpeedAbove, self, {focus_entry(), dir_word()}) != 0;
    const bool is_held = held(*this, self, f);
    const bool deep = call_cdecl(*this, gva::IsXScaledAbove, self, {f.own_pos, kBandMax, dir_word()}) != 0;
    call_cdecl(*this, gva::SideRearmostX, self, {load32(side() + match_side::kSideOpponent)});
    fstp_f32(f.line_x);
    const bool offside = call_cdecl(*this, gva::IsXBeyondLimit, self, {f.own_pos, load32(f.line_x), dir_word()}) != 0;

    auto pick_run = [&](GuestVa picker, uint32_t hold) {
        store32(f.record, call_cdecl(*this, picker, self, {entry(), side(), focus_entry()}));
        store32(f.n, load32(load32(f.record) + kKind));
        store32(entry() + kHoldCount, hold);
        call_cdecl(*this, gva::AimRunDirection, self,
                   {entry(), side(), focus_entry(), load32(load32(f.record) + kTurnSign), load32(f.n)});
    };
    auto rules = [&] {
        if (deep || ahead576 || offside || is_held || (!behind_focus && focus_speed)) store32(f.n, 1);
        else if (z_far) store32(f.n, 3);
        else if (!behind_focus) pick_run(ahead360 ? gva::PickLaneRunA : z302 ? gva::PickLaneRunB : gva::PickLaneRunC, 2);
        else if (behind216) store32(f.n, 3);
        else pick_run(z130 ? gva::PickLaneRunA : gva::PickLaneRunB, 3);
    };

    const uint32_t k = load32(entry() + kDecisionKind) - 1;
    if (k > 10) {
        rules();
    } else {
        const GuestVa label = jump_table_entry(kKeepCases, load8(kKeepBytes + k));
        switch (case_index(label, kKeepLabels)) {
            case 0: store32(f.n, 1); break;
            case 1: store32(f.n, load32(entry() + kPendingKind)); break;
            case 2:
                if (static_cast<int32_t>(load32(entry() + kHoldCount)) > 0) {
                    if (!deep && !ahead576 && !off_lane && !offside && !is_held) {
                        store32(f.n, load32(entry() + kDecisionKind));
                        break;
                    }
                    store32(entry() + kHoldCount, 0);
                }
                rules();
                break;
            case 3: rules(); break;
            default:
                frame_leave();
                return jump_indirect(label);
        }
    }
    const uint32_t current = load32(entry() + kDecisionKind);
    if (load32(f.n) == 1 && (current == 4 || current == 6)) {
        store32(entry() + kPendingKind, 1);
        store32(f.n, 11);
    }

    auto lane_record = [&] {
        lane_point(*this, self, f, kLane, load32(focus_entry() + kGroupIndex) == 6 ? kForwardGroup6 : kForward, false);
        store32(f.record, call_cdecl(*this, gva::PickPointDecision1, self, {entry(), side(), focus_entry(), f.target}));
        store32(load32(f.record) + kKind, load32(f.n));
    };
    const uint32_t m = load32(f.n) - 3;
    const GuestVa label = m > 8 ? kBuildLabels[1] : jump_table_entry(kBuildCases, load8(kBuildBytes + m));
    switch (case_index(label, kBuildLabels)) {
        case 0:
            store32(f.record, load32(kRecordTable));
            call_cdecl(*this, gva::Vec3Copy, self, {load32(f.record) + kPoint, f.own_pos});
            store32(load32(f.record) + kKind, 11);
            break;
        case 1:
            if (is_held) {
                hold_point(*this, self, f);
                store32(f.record, call_cdecl(*this, gva::PickPointDecision1, self, {entry(), side(), focus_entry(), f.target}));
            } else {
                lane_record();
            }
            break;
        case 2: lane_record(); break;
        case 3:
            store32(f.record, call_cdecl(*this, gva::MakeRunAheadDecision, self, {entry(), side(), focus_entry(), load32(f.n)}));
            break;
        default:
            frame_leave();
            return jump_indirect(label);
    }
    call_cdecl(*this, gva::ApplyDecision, self, {entry(), load32(f.record)});
    frame_leave();
    ret();
}
