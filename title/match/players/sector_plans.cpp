// The planners of a deferred move by direction sector: toward the attacked goal, the entry whose
// height range holds the run's start height; toward another player, a weighted draw; toward the
// run target, the sector's first entry. The plan
// (state +704, detail +720, frame count +712) is taken by the match logic once its count runs out;
// the count is scaled by the frame-rate factor on a 50 Hz display. Each call inside a routine
// pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/player_record.h"
#include "title/match/players/attacking_end.h"
#include "title/match/players/players_names.h"
#include "title/match/players/weighted_draw.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)
GUEST_EXTERN(GetVideoRefreshRate, 0x136C50)
// The math core's fast sine and cosine.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

using namespace player_record;

namespace guest {
namespace {
// The sector pointer tables of the four planners.
constexpr GuestVa kGoalwardTables = 0x2924C0, kGoalwardTablesB = 0x292300;
constexpr GuestVa kByOtherTables = 0x291ED8, kByOtherTablesB = 0x291FD8;
// Goalward entries: state (-1 ends), detail, frame count, low and high bound, extra 50 Hz frames.
constexpr uint32_t kGoalwardBytes = 24, kGState = 0, kGDetail = 4, kGFrames = 8, kGLow = 12, kGHigh = 16, kGExtra = 20;
// Weighted entries: weight, state, detail, frame count.
constexpr uint32_t kByOtherBytes = 20, kWDetail = 8, kWFrames = 12;
// The plan of the run target's sector: the first 28-byte entry of the table its pointer names.
constexpr GuestVa kSectorPlanTables = 0x291380;
constexpr uint32_t kPState = 4, kPDetail = 16, kPContact = 20, kPFrames = 24;
constexpr int32_t kEnd = -1;
constexpr uint32_t kFiftyHz = 50;
constexpr GuestVa kOne = 0x2311C8;

// st(0) = RoundToInt(float(N) x the frame-rate scale) for the count N at va, the product kept
// in the float local `scaled`.
void round_scaled(Routine& rt, GuestVa va, GuestVa scaled, GuestVa self) {
    rt.fild32(va);
    rt.call(gva::GetFrameRateScale, self);
    rt.fmulp(1);
    rt.fstp_f32(scaled);
    push32(load32(scaled));
    rt.call(gva::RoundToInt, self);
    pop_args(4);
}

// (record): the goalward plan; with `b`, the frame count by the refresh rate and the extra frames.
void plan_goalward(Routine& rt, GuestVa tables, bool b, GuestVa self) {
    frame_enter(24);
    const GuestVa g = cpu.ebp - 16, entry = cpu.ebp - 20, scaled = cpu.ebp - 24;
    const GuestVa p = arg32(0);
    const uint32_t x = attacking_end::attacked_goal_x(rt, gva::PeriodSwapsEnds, load32(p + kSide), self);
    call_cdecl(rt, gva::Vec4Set, self, {g, x, 0, load32(p + kPosZ)});
    const uint32_t s = call_cdecl(rt, gva::TargetSectorByHeading, self, {p, g, p + kTarget});
    uint32_t result = 0;
    for (store32(entry, load32(tables + 4 * s)); load_s32(load32(entry) + kGState) != kEnd;
         store32(entry, load32(entry) + kGoalwardBytes)) {
        // Inclusive bounds; a NaN bound or height matches nothing.
        rt.fld_f32(load32(entry) + kGLow);
        if (!(rt.fcomp(loadf32(p + kTarget + 4)) & (kBelow | kEqual))) continue;
        rt.fld_f32(p + kTarget + 4);
        if (!(rt.fcomp(loadf32(load32(entry) + kGHigh)) & (kBelow | kEqual))) continue;
        const GuestVa e = load32(entry);
        store32(p + kPlanState, load32(e + kGState));
        store32(p + kPlan716, 0);
        store32(p + kPlanDetail, load32(e + kGDetail));
        if (!b) {
            rt.fild32(e + kGFrames);
            rt.call(gva::GetFrameRateScale, self);
            rt.fmulp(1);
            rt.call(gva::CrtFloatToInt, self);
            store32(p + kPlanFrames, cpu.eax);
        } else if (call_cdecl(rt, gva::GetVideoRefreshRate, self) == kFiftyHz) {
            round_scaled(rt, e + kGFrames, scaled, self);
            rt.fadd(K(kOne));
            rt.call(gva::CrtFloatToInt, self);
            store32(p + kPlanFrames, cpu.eax);
            store32(p + kPlanFrames, load32(p + kPlanFrames) + load32(e + kGExtra));
        } else {
            store32(p + kPlanFrames, load32(e + kGFrames));
        }
        result = 1;
        break;
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (player, other): the plan drawn toward the other player's place, or toward the point of the
// other's movement angle when the record `tested` (the player or the other) has a heading.
void plan_by_other(Routine& rt, GuestVa tables, bool test_other, GuestVa self) {
    frame_enter(28);
    const GuestVa t = cpu.ebp - 16, c = cpu.ebp - 20, sn = cpu.ebp - 24, scaled = cpu.ebp - 28;
    const GuestVa p = arg32(0), other = arg32(1);
    uint32_t result = 0;
    if (p != 0 && other != 0) {
        GuestVa target = other + kPosition;
        rt.fld_f32((test_other ? other : p) + kMoveHeading);
        if (rt.fcomp(K(kNoAngle)) != kEqual) {
            push32(load32(other + kMoveHeading));
            rt.call(gva::CosFast, self);
            pop_args(4);
            rt.fstp_f32(c);
            push32(load32(other + kMoveHeading));
            rt.call(gva::SinFast, self);
            pop_args(4);
            rt.fstp_f32(sn);
            call_cdecl(rt, gva::Vec4Set, self, {t, load32(sn), 0, load32(c)});
            target = t;
        }
        const uint32_t s = call_cdecl(rt, gva::TargetSectorByHeading, self, {p, target, p + kPosition});
        const GuestVa e = weighted_draw::draw_entry(rt, load32(tables + 4 * s), kByOtherBytes, self);
        // A table with no entry or no weight gives no plan.
        if (e != 0) {
            store32(p + kPlanState, load32(e + weighted_draw::kState));
            store32(p + kPlanDetail, load32(e + kWDetail));
            if (call_cdecl(rt, gva::GetVideoRefreshRate, self) == kFiftyHz) {
                round_scaled(rt, e + kWFrames, scaled, self);
                rt.call(gva::CrtFloatToInt, self);
                store32(p + kPlanFrames, cpu.eax + 1);
            } else {
                store32(p + kPlanFrames, load32(e + kWFrames));
            }
            result = 1;
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(PlanGoalwardMove, 0x0D925C) { guest::plan_goalward(*this, guest::kGoalwardTables, false, gva::PlanGoalwardMove); }
GUEST_FUNCTION(PlanGoalwardMoveB, 0x0D93BD) { guest::plan_goalward(*this, guest::kGoalwardTablesB, true, gva::PlanGoalwardMoveB); }
GUEST_FUNCTION(PlanMoveByOther, 0x0D981C) { guest::plan_by_other(*this, guest::kByOtherTables, false, gva::PlanMoveByOther); }
GUEST_FUNCTION(PlanMoveByOtherB, 0x0D99B9) { guest::plan_by_other(*this, guest::kByOtherTablesB, true, gva::PlanMoveByOtherB); }

// (record): the run target toward goal, then the first entry of its sector's plan table (seen as
// the player heads) as the plan: contact frame, state, detail, and the frame count, scaled and
// rounded on a 50 Hz display.
GUEST_FUNCTION(PlanSectorMove, 0x0D848B) {
    constexpr GuestVa self = gva::PlanSectorMove;
    frame_enter(8);
    const GuestVa entry = cpu.ebp - 4, scaled = cpu.ebp - 8;
    call_cdecl(*this, gva::SetRunTargetTowardGoal, self, {arg32(0)});
    const uint32_t s = call_cdecl(*this, gva::TargetSectorByHeading, self,
                                  {arg32(0), arg32(0) + kRunTarget, arg32(0) + kPosition});
    store32(entry, load32(guest::kSectorPlanTables + 4 * s));
    store32(arg32(0) + kPlanContact, load32(load32(entry) + guest::kPContact));
    store32(arg32(0) + kPlanState, load32(load32(entry) + guest::kPState));
    store32(arg32(0) + kPlanDetail, load32(load32(entry) + guest::kPDetail));
    if (call_cdecl(*this, gva::GetVideoRefreshRate, self) == guest::kFiftyHz) {
        guest::round_scaled(*this, load32(entry) + guest::kPFrames, scaled, self);
        call(gva::CrtFloatToInt, self);
        store32(arg32(0) + kPlanFrames, cpu.eax);
    } else {
        store32(arg32(0) + kPlanFrames, load32(load32(entry) + guest::kPFrames));
    }
    frame_leave();
    ret();
}
