// The weight of one of the seven options round the opponent a marker marks, which the knockout
// draw of the marking choice compares: fixed weights and distance tests for the two cover points,
// and for the moves onto the opponent a reach test and the sum of the side-mode terms, the
// touchline penalty at the meeting point and the goal-zone term. -1000.0 rules an option out.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/math/x87_steps.h"
#include "title/match/players/players_names.h"
#include "title/match/task_candidate.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)      // -> st(0)
GUEST_EXTERN(SideMeterAtLeast, 0x0E9DEF)  // (side, value) -> 1 when the side's meter is not below it

using namespace motion_fields;

namespace guest {
namespace {
// What the marking range is widened by for the reach of the near cover and of the moves onto the
// opponent (kind 29 its own).
constexpr GuestVa kNearCoverReach = 0x2322B0, kOntoReach = 0x2322B4, kLongRunReach = 0x232130;
constexpr uint32_t kPhaseOpenPlay = 3, kPhaseAttack = 4;
constexpr uint32_t kKindOnto = 25, kKindDrift = 26, kKindPress = 27, kKindRun = 28, kKindLongRun = 29;

// A move onto the opponent: its reach beyond the marking range, whether the side's meter must
// reach 30, the interception's max distance, speed factor and kind, and which further terms count.
struct OntoMove {
    uint32_t kind;
    GuestVa reach;
    bool meter;
    float max_distance;
    float speed_factor;
    uint32_t intercept_kind;
    bool touchline;
    bool goal_zone;
};
constexpr OntoMove kOntoMoves[4] = {
    {kKindOnto, kOntoReach, false, 175.0f, 1.28f, 25, true, false},
    {kKindPress, kOntoReach, true, 300.0f, 1.35f, 28, false, true},
    {kKindRun, kOntoReach, false, 300.0f, 1.38f, 28, true, false},
    {kKindLongRun, kLongRunReach, true, 360.0f, 1.72f, 28, true, true},
};

// The values of the marking choice's frame, by argument: the marker's entry, the opponent's entry,
// the opponent's position, the option.
struct Scoring {
    Routine& rt;
    GuestVa self;
    GuestVa weight;

    GuestVa entry() const { return arg32(0); }
    GuestVa opponent() const { return arg32(1); }
    GuestVa position() const { return arg32(2); }
    uint32_t marker() const { return load32(arg32(0) + kEntryPlayer); }
    GuestVa side() const { return load32(arg32(0) + kEntrySide); }

    // The marker's ground distance from the opponent strictly below r (a float's bits), or below
    // st(0).
    bool near(uint32_t r) const { return call_cdecl(rt, gva::PlayerWithinXZ, self, {marker(), position(), r}) != 0; }
    bool near_st0() const {
        mathsteps::push_st0(rt);
        push32(position());
        push32(marker());
        rt.call(gva::PlayerWithinXZ, self);
        pop_args(12);
        return cpu.eax != 0;
    }
    // st(0) = the side's marking range + the reach constant.
    void reach(GuestVa extra) const {
        call_cdecl(rt, gva::SideMarkingRange, self, {side()});
        rt.fadd(K(extra));
    }
    bool far_back() const {
        const uint32_t direction = load32(side() + kSideDirection);
        return call_cdecl(rt, gva::IsXScaledBelow, self, {position(), float_arg(-900.0f), direction}) != 0;
    }
    // The cover counter above 0: a cover choice still runs.
    bool covering() const { return static_cast<int32_t>(load32(entry() + kEntryCover)) > 0; }
    void set(uint32_t bits) const { store32(weight, bits); }
    // weight = the ramp term of the kind at x (a float's bits).
    void ramp(uint32_t kind, uint32_t x) const {
        call_cdecl(rt, gva::SideModeRamp, self, {entry(), kind, x});
        rt.fstp_f32(weight);
    }
    // weight = weight + st(0), rounded to a single.
    void add_st0() const {
        rt.fadd(loadf32(weight));
        rt.fstp_f32(weight);
    }
    void add_flags(uint32_t kind) const {
        call_cdecl(rt, gva::SideModeFlagScore, self, {entry(), kind, opponent()});
        add_st0();
    }
};
}  // namespace
}  // namespace guest

// (entry, opponent, position, option): the weight of the option on the x87 stack. Outside match
// phases 3 and 4 the far cover (kind 23) weighs 0.0 and every other option -1000.0. The far cover
// is out when the marker stands within 54 of the opponent, when the near cover is current under a
// running cover counter, and when the opponent stands deep in the side's half and the cover is not
// turned; else 5.0. The near cover (kind 24) weighs -100.0 within 54; under a running counter it is
// out when the far cover is current, else the ramp; otherwise it is out when the cover is turned
// and the side's flagged marking entry is on the near cover, and weighs the ramp for an opponent
// deep in the half (not turned) or within the marking range and its reach. A move onto the
// opponent needs the marker strictly within its reach (and the side's meter at 30 for kinds 27 and
// 29) and weighs the ramp of the interception time plus the flag term, the touchline penalty and
// the goal-zone term where they count, each sum rounded to a single. The drift (kind 26) needs the
// marker within 72 and the opponent's normalised velocity against the marker's direction: the ramp
// of their dot plus the flag term. Another kind weighs -1000.0 (the guest returns a slot it never
// wrote).
GUEST_FUNCTION(ScoreMarkerOption, 0x0B8F38) {
    constexpr GuestVa self = gva::ScoreMarkerOption;
    frame_enter(60);
    const GuestVa weight = cpu.ebp - 4, time = cpu.ebp - 8, meeting = cpu.ebp - 24, velocity = cpu.ebp - 40,
                  direction = cpu.ebp - 56, dot = cpu.ebp - 60;
    const Scoring s{*this, self, weight};
    const uint32_t kind = load32(arg32(3) + task_candidate::kKind);
    const uint32_t phase = call_cdecl(*this, gva::GetMatchPhase, self);
    const bool in_play = phase == kPhaseAttack || phase == kPhaseOpenPlay;
    if (kind == kKindCoverFar) {
        if (!in_play)
            s.set(0);
        else if (s.near(float_arg(54.0f)))
            s.set(kRuledOutBits);
        else if (s.covering())
            s.set(load32(s.entry() + kEntryKind) == kKindCoverNear ? kRuledOutBits : float_arg(5.0f));
        else if (s.far_back() && load32(s.entry() + kEntryTurned) == 0)
            s.set(kRuledOutBits);
        else
            s.set(float_arg(5.0f));
    } else if (kind == kKindCoverNear) {
        if (!in_play) {
            s.set(kRuledOutBits);
        } else if (s.near(float_arg(54.0f))) {
            s.set(float_arg(-100.0f));
        } else if (s.covering()) {
            if (load32(s.entry() + kEntryKind) == kKindCoverFar)
                s.set(kRuledOutBits);
            else
                s.ramp(kKindCoverNear, 0);
        } else {
            GuestVa flagged = 0;
            if (load32(s.entry() + kEntryTurned) == 1)
                flagged = call_cdecl(*this, gva::FindSideEntryRole4Flag176, self, {s.side()});
            if (flagged != 0 && load32(flagged + kEntryKind) == kKindCoverNear) {
                s.set(kRuledOutBits);
            } else if (s.far_back() && load32(s.entry() + kEntryTurned) == 0) {
                s.ramp(kKindCoverNear, 0);
            } else {
                s.reach(kNearCoverReach);
                if (s.near_st0())
                    s.ramp(kKindCoverNear, 0);
                else
                    s.set(kRuledOutBits);
            }
        }
    } else if (kind == kKindDrift) {
        if (!in_play || !s.near(float_arg(72.0f))) {
            s.set(kRuledOutBits);
        } else {
            const GuestVa opponent = call_cdecl(*this, gva::GetPlayer, self, {load32(s.opponent() + kEntryPlayer)});
            call_cdecl(*this, gva::Vec3Copy, self,
                       {velocity, call_cdecl(*this, gva::PlayerVec284Addr, self, {opponent})});
            call_cdecl(*this, gva::Vec3Normalize, self, {velocity});
            const GuestVa marker = call_cdecl(*this, gva::GetPlayer, self, {s.marker()});
            call_cdecl(*this, gva::Vec3Copy, self,
                       {direction, call_cdecl(*this, gva::PlayerVec348Addr, self, {marker})});
            call_cdecl(*this, gva::Vec3Dot, self, {velocity, direction});
            fstp_f32(dot);
            fld_f32(dot);
            if (fcomp(K(kZero)) & kBelow) {
                s.ramp(kKindDrift, load32(dot));
                s.add_flags(kKindDrift);
            } else {
                s.set(kRuledOutBits);
            }
        }
    } else {
        const OntoMove* move = nullptr;
        for (const OntoMove& m : kOntoMoves)
            if (m.kind == kind) move = &m;
        if (move == nullptr || !in_play) {
            s.set(kRuledOutBits);
        } else {
            s.reach(move->reach);
            bool open = s.near_st0();
            if (open && move->meter) {
                const GuestVa marker = call_cdecl(*this, gva::GetPlayer, self, {s.marker()});
                const uint32_t side = call_cdecl(*this, gva::GetPlayerSide, self, {marker});
                open = call_cdecl(*this, gva::SideMeterAtLeast, self, {side, float_arg(30.0f)}) != 0;
            }
            if (!open) {
                s.set(kRuledOutBits);
            } else {
                call_cdecl(*this, gva::InterceptTime, self,
                           {s.marker(), load32(s.opponent() + kEntryPlayer), float_arg(move->max_distance),
                            float_arg(move->speed_factor), move->intercept_kind, meeting});
                call(gva::GetFrameStep, self);
                fmulp(1);
                fstp_f32(time);
                s.ramp(kind, load32(time));
                s.add_flags(kind);
                if (move->touchline) {
                    call_cdecl(*this, gva::TouchlinePenalty, self, {s.entry(), meeting, load32(time)});
                    s.add_st0();
                }
                if (move->goal_zone) {
                    call_cdecl(*this, gva::GoalZoneOptionScore, self, {s.position(), s.side()});
                    s.add_st0();
                }
            }
        }
    }
    fld_f32(weight);
    frame_leave();
    ret();
}
