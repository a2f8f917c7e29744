// Which entry of a side goes for the opposing side's focus player. In match phase 2 the side's
// player nearest to the ball goes, and a marker takes the ball's meeting point with it as its
// station point; in phase 5 the player who can reach the ball's path goes, with a meeting point
// the ball leaves time for; otherwise, and when that meeting point is refused, the side's player
// nearest to the cover point between the focus player and the goal, or in side modes 2 and 3 a
// second player close to the turned cover point. Beside it the interceptor search along the
// ball's path and the random time margin of the meeting test. Each call inside a routine pushes
// the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/match/motion/motion_steps.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

using namespace motion_fields;

namespace guest {
namespace {
// The match situations in which a side marks the focus player at all (7: the first pad-controlled
// player of the focus player's side in its place), and the phases that decide otherwise.
constexpr uint32_t kSituationPlay = 3, kSituationRestart = 25, kSituationControlled = 7;
constexpr uint32_t kPhaseBall = 2, kPhaseIntercept = 5, kPhaseNoCover = 6, kPhaseNone = 14;
// Ball modes: a ball in the air (phase 2 meets its end point), the modes whose meeting point may
// stand at any height, those that take the projected check away in phase 5, and the mode in which
// the interceptor is the player nearest to the ball's end.
constexpr uint32_t kModeHighA = 14, kModeHighB = 8, kModeGroundA = 4, kModeGroundB = 3, kModeNoCheckA = 6,
                   kModeNoCheckB = 19, kModeToEnd = 5;
// The title's constants: the time limit of the phase-2 meeting, the extra time of a high ball, the
// runner's speed factor in phase 5 and on the ball's path, the lowest height of a meeting point,
// the interceptor's margin factor and the divisor of the random margins.
constexpr GuestVa kTimeLimit = 0x232100, kHighExtra = 0x23128C, kRunFactor = 0x2322B8, kLowBall = 0x2322BC,
                  kReachMargin = 0x231288, kMarginDivisor = 0x231210;
// The phase-5 settings' switch: the byte table over ball mode - 3 and its three labels, whose
// blocks lie in AssignMarkerTarget's code in the order first, second, third.
constexpr GuestVa kSettingBytes = 0x0B9D1B, kSettingCases = 0x0B9D0F;
constexpr uint32_t kLastSettingIndex = 16;
// SideTimeMargin's switches: the byte table over kind - 3 and its three labels, then the side
// mode's four draws of the second and of the third case, all blocks in the routine's code in the
// order given.
constexpr GuestVa kMarginBytes = 0x0BB3B5, kMarginCases = 0x0BB3A9, kDrawCasesB = 0x0BB3C6, kDrawCasesC = 0x0BB3D6;
constexpr uint32_t kLastMarginIndex = 16;
struct Draw {
    uint32_t n;
    GuestVa base;
};
constexpr Draw kDrawsB[4] = {{42, 0x23206C}, {62, 0x2322E4}, {62, 0x2322E0}, {82, 0x232130}};
constexpr Draw kDrawsC[4] = {{42, 0x2313C0}, {42, 0x232048}, {42, 0x232074}, {42, 0x2322AC}};
constexpr uint32_t kNone = 0xFFFFFFFF;
// What a step of the assignment answers when it has left the routine through an indirect jump.
constexpr uint32_t kFollowed = 0xFFFFFFFE;

// The values of AssignMarkerTarget's frame: the entry and its side, the player's record, the
// situation, phase and focus index, the point searched from, the focus player's position, the
// meeting's radius, extra time, speed factor and time, the ball mode and the nearest player.
struct Assignment {
    Routine& rt;
    GuestVa self;
    GuestVa player = cpu.ebp - 4, situation = cpu.ebp - 8, phase = cpu.ebp - 12, focus = cpu.ebp - 16,
            point = cpu.ebp - 32, from = cpu.ebp - 48, radius = cpu.ebp - 52, extra = cpu.ebp - 56,
            flag = cpu.ebp - 60, factor = cpu.ebp - 64, mode = cpu.ebp - 68, time = cpu.ebp - 72,
            second = cpu.ebp - 76, margin = cpu.ebp - 80, nearest = cpu.ebp - 84, controlled = cpu.ebp - 88;

    GuestVa entry() const { return arg32(0); }
    GuestVa side() const { return arg32(1); }
    GuestVa opposing() const { return load32(arg32(1) + kSideOpponent); }
    uint32_t own() const { return load32(arg32(0) + kEntryPlayer); }
    bool marking() const { return load32(entry() + kEntryRole) == kRoleMarking; }
    bool high_ball() const { return load32(mode) == kModeHighA || load32(mode) == kModeHighB; }
    // CountControlledSidePlayers(GetPlayerSide(player)) above 0: a pad drives a player of the side.
    bool side_controlled() const {
        const uint32_t s = call_cdecl(rt, gva::GetPlayerSide, self, {load32(player)});
        return static_cast<int32_t>(call_cdecl(rt, gva::CountControlledSidePlayers, self, {s})) > 0;
    }

    // The entry marks the focus player: +92, then the turned-cover flag, the station flag (left
    // alone when `station` is kNone) and the projected-check flag.
    void mark(uint32_t turned, uint32_t station, uint32_t projected) const {
        store32(entry() + kEntryMarked, load32(focus));
        store32(entry() + kEntryTurned, turned);
        if (station != kNone) store32(entry() + kEntryHoldsStation, station);
        store32(entry() + kEntryProjected, projected);
    }

    // time = PredictBallInterception(player, speed, limit, radius, station point, second, extra)
    // with speed and limit pushed by the caller's steps, in the guest's order (extra first).
    template <class PushLimit, class PushSpeed>
    void predict(PushLimit push_limit, PushSpeed push_speed) const {
        push32(load32(extra));
        push32(second);
        push32(entry() + kEntryStation);
        push32(load32(radius));
        push_limit();
        push_speed();
        push32(load32(player));
        rt.call(gva::PredictBallInterception, self);
        pop_args(28);
        rt.fstp_f32(time);
    }

    // st(0) = GetFrameRateScale() times the title constant at k.
    void scaled(GuestVa k) const {
        call_cdecl(rt, gva::GetFrameRateScale, self);
        rt.fmul(K(k));
    }

    // Phase 2: the side's player nearest to the ball (to its end point for a ball in the air, and
    // with the flag that the search asks for the ball at the player's feet) goes; a marker takes
    // the meeting point as its station point, the ball itself when there is no meeting in time or
    // a ball in the air would be met too low. 1 when the entry goes.
    uint32_t ball_phase() const {
        store32(mode, call_cdecl(rt, gva::GetBallMode, self));
        if (high_ball()) {
            call_cdecl(rt, gva::Vec3Copy, self, {point, call_cdecl(rt, gva::GetBallVec6, self)});
            store32(radius, float_arg(100.0f));
            scaled(kHighExtra);
            rt.fstp_f32(extra);
            store32(flag, 0);
            store32(factor, float_arg(1.27f));
        } else {
            call_cdecl(rt, gva::Vec3Copy, self, {point, call_cdecl(rt, gva::GetBallState, self)});
            store32(radius, float_arg(32.0f));
            store32(extra, 0);
            store32(flag, 1);
            const bool hurry = load32(side() + kSideMode) > 2 || side_controlled();
            store32(factor, float_arg(hurry ? 1.27f : 1.0f));
        }
        if (call_cdecl(rt, gva::NearestSidePlayerToPoint, self, {point, side(), load32(flag)}) != own()) return 0;
        if (marking()) {
            predict(
                [this] {
                    scaled(kTimeLimit);
                    mathsteps::push_st0(rt);
                },
                    [this] {
                        rt.fld_f32(factor);
                        rt.fmul(loadf32(load32(player) + player_record::kSpeed));
                        mathsteps::push_st0(rt);
                    });
            bool ball = false;
            rt.fld_f32(time);
            if (rt.fcomp(K(kZero)) & kBelow) {
                ball = true;
            } else {
                scaled(kTimeLimit);
                if (rt.fcomp(loadf32(time)) & kBelow) {
                    ball = true;
                } else if (high_ball()) {
                    rt.fld_f32(entry() + kEntryStationY);
                    ball = rt.fcomp(K(kLowBall)) & (kBelow | kEqual);
                }
            }
            if (ball)
                call_cdecl(rt, gva::Vec3Copy, self, {entry() + kEntryStation, call_cdecl(rt, gva::GetBallState, self)});
            store32(entry() + kEntryStationY, 0);
        }
        mark(0, 0, 0);
        return 1;
    }

    // Phase 5, the entry being the interceptor: a marker that holds no accepted meeting point
    // asks for one with the radius, margin and extra time of the ball mode's setting and takes it
    // when it lies in the ball's future, the ball leaves the margin beyond it and (but for the
    // ground modes) it is not too low. 1 when the entry goes, 0 to fall to the cover test, the
    // refused point left in the station point; kFollowed when the setting's label names no block of
    // this routine and has been followed as an indirect jump.
    uint32_t intercept_phase() const {
        if (!marking()) {
            mark(0, 0, 0);
            return 1;
        }
        if (load32(entry() + kEntryHoldsStation) != 0) {
            mark(0, kNone, 0);
            return 1;
        }
        store32(mode, call_cdecl(rt, gva::GetBallMode, self));
        const uint32_t index = load32(mode) - 3;
        int32_t setting = 2;
        if (index <= kLastSettingIndex) {
            const GuestVa entry_va = jump_table_entry(kSettingCases, load8(kSettingBytes + index));
            setting = motion::case_in_code_order(kSettingCases, 3, entry_va, gva::AssignMarkerTarget, kSettingCases);
            if (setting < 0) {
                frame_leave();
                rt.jump_indirect(entry_va);
                return kFollowed;
            }
        }
        if (setting == 0) {
            store32(radius, float_arg(100.0f));
            call_cdecl(rt, gva::SideTimeMargin, self, {5, side()});
            rt.fstp_f32(margin);
            scaled(kHighExtra);
            rt.fstp_f32(extra);
        } else {
            store32(radius, float_arg(40.0f));
            call_cdecl(rt, gva::SideTimeMargin, self, {setting == 1 ? 3u : 4u, side()});
            rt.fstp_f32(margin);
            store32(extra, 0);
        }
        predict([] { push32(float_arg(250.0f)); },
                [this] {
                    rt.fld(K(kRunFactor));
                    rt.fmul(loadf32(load32(player) + player_record::kSpeed));
                    mathsteps::push_st0(rt);
                });
        bool accepted = false;
        rt.fld_f32(time);
        if (rt.fcomp(K(kZero)) & kAbove) {
            call_cdecl(rt, gva::GetBallFC8, self);
            call_cdecl(rt, gva::GetBallFC4, self);
            rt.fsubp(1);
            rt.fsub(loadf32(margin));
            if (rt.fcomp(loadf32(time)) & kAbove) {
                if (load32(mode) == kModeGroundA || load32(mode) == kModeGroundB) {
                    accepted = true;
                } else {
                    rt.fld_f32(entry() + kEntryStationY);
                    accepted = rt.fcomp(K(kLowBall)) & kAbove;
                }
            }
        }
        if (!accepted) return 0;
        store32(entry() + kEntryStationY, 0);
        mark(0, 1, 0);
        return 1;
    }

    // The cover test: the entry goes when it is the side's nearest to the cover point at the
    // marking range from the focus player towards the goal, with the projected check when six
    // conditions hold, asked in order; or, in side modes 2 and 3 and a group, when it stands within
    // 144 of the turned cover point and is the nearest to it after that player.
    uint32_t cover_test() const {
        motion::copy_player_position(rt, from, load32(focus), self);
        call_cdecl(rt, gva::SideMarkingRange, self, {side()});
        mathsteps::push_st0(rt);
        push32(opposing());
        push32(from);
        push32(point);
        rt.call(gva::PointTowardSideGoal, self);
        pop_args(16);
        store32(nearest, call_cdecl(rt, gva::NearestSidePlayerToPoint, self, {point, side(), 1}));
        if (load32(nearest) == own()) {
            const GuestVa other = call_cdecl(rt, gva::FindSideEntry, self, {load32(focus), opposing()});
            store32(entry() + kEntryMarked, load32(focus));
            store32(entry() + kEntryTurned, 0);
            store32(entry() + kEntryHoldsStation, 0);
            bool projected = other != 0 && !side_controlled() && load32(phase) != kPhaseNoCover;
            if (projected && load32(phase) == kPhaseIntercept) {
                const uint32_t m = call_cdecl(rt, gva::GetBallMode, self);
                projected = m != kModeNoCheckA && m != kModeNoCheckB;
            }
            projected = projected && call_cdecl(rt, gva::IsXScaledBelow, self,
                                                {from, 0, load32(side() + kSideDirection)}) == 1;
            projected = projected && call_cdecl(rt, gva::ProbeForwardChance, self, {other, opposing()}) == 1;
            store32(entry() + kEntryProjected, projected ? 1 : 0);
            return 1;
        }
        if (load32(entry() + kEntryGroup) == 0) return 0;
        const uint32_t side_mode = load32(side() + kSideMode);
        if (side_mode != 3 && side_mode != 2) return 0;
        call_cdecl(rt, gva::PointTowardSideGoalTurned, self, {point, from, opposing(), float_arg(90.0f)});
        if (call_cdecl(rt, gva::PlayerWithinXZ, self, {own(), point, float_arg(144.0f)}) == 0) return 0;
        if (call_cdecl(rt, gva::NearestSidePlayerToPointExcept, self, {point, side(), load32(nearest)}) != own())
            return 0;
        mark(1, 0, 0);
        return 1;
    }
};
}  // namespace
}  // namespace guest

// (entry, side): eax 1 when the entry marks the opposing side's focus player, with the marked
// player and the turned-cover, station and projected-check flags written (and in phases 2 and 5 a
// marker's station point), else 0. Only match situations 3, 25 and 7 assign anyone; phase 14
// assigns no one.
GUEST_FUNCTION(AssignMarkerTarget, 0x0B9659) {
    constexpr GuestVa self = gva::AssignMarkerTarget;
    frame_enter(96);
    const Assignment a{*this, self};
    const GuestVa controlled = a.controlled;
    uint32_t result = 0;
    store32(a.player, call_cdecl(*this, gva::GetPlayer, self, {a.own()}));
    store32(a.situation, call_cdecl(*this, gva::GetMatchSituation, self));
    const uint32_t situation = load32(a.situation);
    if (situation == kSituationPlay || situation == kSituationRestart || situation == kSituationControlled) {
        store32(a.phase, call_cdecl(*this, gva::GetMatchPhase, self));
        store32(a.focus, call_cdecl(*this, gva::GetFocusPlayerIndex, self, {a.opposing()}));
        bool focused = load32(a.focus) != kNone;
        if (focused && situation == kSituationControlled) {
            store32(controlled, call_cdecl(*this, gva::GetPlayer, self, {load32(a.focus)}));
            if (load32(controlled) != 0) {
                const uint32_t s = call_cdecl(*this, gva::GetPlayerSide, self, {load32(controlled)});
                store32(controlled, call_cdecl(*this, gva::FirstControlledSidePlayer, self, {s}));
            }
            focused = load32(controlled) != 0;
            if (focused) store32(a.focus, load32(load32(controlled) + player_record::kOwnIndex));
        }
        if (focused) {
            const uint32_t phase = load32(a.phase);
            if (phase == kPhaseBall) {
                result = a.ball_phase();
            } else if (phase == kPhaseNone) {
                result = 0;
            } else {
                result = 0;
                bool cover = true;
                if (phase == kPhaseIntercept &&
                    call_cdecl(*this, gva::PickInterceptor, self, {a.side()}) == a.own()) {
                    result = a.intercept_phase();
                    if (result == kFollowed) return;
                    cover = result == 0;
                }
                if (cover) result = a.cover_test();
            }
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (side): eax = the index of the side's player, the first of the list left out, who can reach
// the ball's path (from ball vector 2 to ball vector 6) before the ball passes him with the
// least margin: measured across the path's vertical plane where he stands level with it (the time
// the fraction of the whole flight the ball has run there, from z where the path has no x),
// from the path's end with the whole flight time beyond it; none behind its start. Only a time
// still to come and a margin below the title's counts; of equal distances the earlier entry is
// kept, and nothing at 3600 or farther is picked. Ball mode 5: the side's player nearest to the
// ball's end, whoever he is. -1 for none.
GUEST_FUNCTION(PickInterceptor, 0x0B9D2C) {
    constexpr GuestVa self = gva::PickInterceptor;
    frame_enter(204);
    const GuestVa up = cpu.ebp - 16, start = cpu.ebp - 32, end = cpu.ebp - 48, path = cpu.ebp - 64,
                  plane = cpu.ebp - 96, at = cpu.ebp - 112, foot = cpu.ebp - 128, from_start = cpu.ebp - 144,
                  from_end = cpu.ebp - 160, best = cpu.ebp - 164, best_distance = cpu.ebp - 168, e = cpu.ebp - 172,
                  record = cpu.ebp - 176, flight = cpu.ebp - 180, run = cpu.ebp - 184, distance = cpu.ebp - 188,
                  fraction = cpu.ebp - 192, time = cpu.ebp - 196, reach = cpu.ebp - 200, margin = cpu.ebp - 204;
    store32(up + 0, 0);
    store32(up + 4, float_arg(1.0f));
    store32(up + 8, 0);
    store32(up + 12, 0);
    store32(best, kNone);
    store32(best_distance, float_arg(3600.0f));
    call_cdecl(*this, gva::Vec3Copy, self, {start, call_cdecl(*this, gva::GetBallVec2, self)});
    call_cdecl(*this, gva::Vec3Copy, self, {end, call_cdecl(*this, gva::GetBallVec6, self)});
    if (call_cdecl(*this, gva::GetBallMode, self) == kModeToEnd) {
        cpu.eax = call_cdecl(*this, gva::NearestSidePlayerToPoint, self, {end, arg32(0), 0});
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::Vec3Sub, self, {path, end, start});
    call_cdecl(*this, gva::Vec3Copy, self, {plane, start});
    call_cdecl(*this, gva::Vec3CrossNormalize, self, {plane + 16, up, path});
    call_cdecl(*this, gva::GetBallFC8, self);
    fstp_f32(flight);
    call_cdecl(*this, gva::GetBallFC4, self);
    fstp_f32(run);
    for (store32(e, load32(load32(arg32(0) + kSideFirstEntry) + kEntryNext)); load32(e) != 0;
         store32(e, load32(load32(e) + kEntryNext))) {
        store32(record, call_cdecl(*this, gva::GetPlayer, self, {load32(load32(e) + kEntryPlayer)}));
        call_cdecl(*this, gva::Vec3Copy, self,
                   {at, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(record)})});
        call_cdecl(*this, gva::Vec3Sub, self, {from_start, at, start});
        call_cdecl(*this, gva::Vec3Dot, self, {from_start, path});
        if (fcomp(K(kZero)) & kBelow) continue;
        call_cdecl(*this, gva::Vec3Sub, self, {from_end, at, end});
        call_cdecl(*this, gva::Vec3Dot, self, {from_end, path});
        if (fcomp(K(kZero)) & (kBelow | kEqual)) {
            call_cdecl(*this, gva::PlaneProjectPoint, self, {foot, at, plane});
            fstp_f32(distance);
            fld_f32(path + 0);
            const uint32_t c = fcomp(K(kZero)) & kEqual ? 8 : 0;
            fld_f32(foot + c);
            fsub(loadf32(start + c));
            fdiv(loadf32(path + c));
            fstp_f32(fraction);
            fld_f32(flight);
            fmul(loadf32(fraction));
            fstp_f32(time);
        } else {
            call_cdecl(*this, gva::Vec3Length, self, {from_end});
            fstp_f32(distance);
            store32(time, load32(flight));
        }
        fld(K(kRunFactor));
        fmul(loadf32(load32(record) + player_record::kSpeed));
        fmul(loadf32(time));
        fstp_f32(reach);
        fld_f32(distance);
        fsub(loadf32(reach));
        fstp_f32(margin);
        fld_f32(time);
        if (!(fcomp(loadf32(run)) & kAbove)) continue;
        fld(K(kReachMargin));
        fmul(30.0f);
        if (!(fcomp(loadf32(margin)) & kAbove)) continue;
        fld_f32(distance);
        if (fcomp(loadf32(best_distance)) & kBelow) {
            store32(best, load32(load32(e) + kEntryPlayer));
            store32(best_distance, load32(distance));
        }
    }
    cpu.eax = load32(best);
    frame_leave();
    ret();
}

// (kind, side): a random time margin on the x87 stack. The kind's case in the title's table
// (kinds above 19 the third) gives 2.0, or a draw by the side mode (0..3, above 3 as 3) of
// RandomBelow(n) over the divisor plus the draw's base, scaled by GetFrameRateScale().
GUEST_FUNCTION(SideTimeMargin, 0x0BB20D) {
    constexpr GuestVa self = gva::SideTimeMargin;
    frame_enter(12);
    const GuestVa value = cpu.ebp - 4, draw = cpu.ebp - 8, mode = cpu.ebp - 12;
    const uint32_t index = arg32(0) - 3;
    GuestVa label = 0;
    int32_t which = 2;
    if (index <= kLastMarginIndex) {
        label = jump_table_entry(kMarginCases, load8(kMarginBytes + index));
        which = motion::case_in_code_order(kMarginCases, 3, label, self, kMarginCases);
        if (which < 0) return frame_leave(), jump_indirect(label);
    }
    if (which == 0) {
        store32(value, float_arg(2.0f));
        fld_f32(value);
        frame_leave();
        return ret();
    }
    const GuestVa draws = which == 1 ? kDrawCasesB : kDrawCasesC;
    store32(mode, load32(arg32(1) + kSideMode));
    label = jump_table_entry(draws, motion::side_mode_case(load32(mode)));
    const int32_t body = motion::case_in_code_order(draws, 4, label, self, kMarginCases);
    if (body < 0) return frame_leave(), jump_indirect(label);
    const Draw& d = (which == 1 ? kDrawsB : kDrawsC)[body];
    store32(draw, call_cdecl(*this, gva::RandomBelow, self, {d.n}));
    fild32(draw);
    fdiv(K(kMarginDivisor));
    fadd(K(d.base));
    fstp_f32(value);
    call_cdecl(*this, gva::GetFrameRateScale, self);
    fmul(loadf32(value));
    frame_leave();
    ret();
}
