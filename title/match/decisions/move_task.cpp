// The move maker, the second candidate maker a side entry's task pick asks (its candidate fills
// five of the eight slots of the final draw): in match phase 5 the player stays where he is;
// otherwise, as the watched opponent's search answers, he runs on along the entry's direction
// (kind 7 or 8 while no opponent is watched, kind 10 while one is) or asks the directional runs or
// the answers to the watched opponent. Two run counters in the entry make a started run last
// several decisions; each branch resets the other's.
// Each call inside the routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/task_candidate.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

namespace guest {
namespace {
using namespace decision_fields;
using namespace match_side;
using namespace task_candidate;

constexpr GuestVa kReportCap = 0x231F74;  // a run scoring above it is reported as 6.0
constexpr uint32_t kTimingFlag = 0x100;
constexpr uint32_t kPhaseStay = 5;
constexpr uint32_t kKindStay = 11, kKindRun = 7, kKindTimedRun = 8, kKindWatchedRun = 10;
constexpr uint32_t kReportedBits = float_arg(6.0f);
}  // namespace
}  // namespace guest

// (entry, side): the proposed candidate, slot 0 of the table or the slot another maker chose.
GUEST_FUNCTION(ProposeMoveTask, 0x103560) {
    constexpr GuestVa self = gva::ProposeMoveTask;
    frame_enter(36);
    const GuestVa c = cpu.ebp - 4, p = cpu.ebp - 8, pos = cpu.ebp - 12, speed = cpu.ebp - 16,
                  flagged = cpu.ebp - 20, v = cpu.ebp - 24, dist = cpu.ebp - 28, turns = cpu.ebp - 32,
                  kind = cpu.ebp - 36;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto counter_a = [&] { return static_cast<int32_t>(load32(entry() + kEntryRunA)); };
    auto counter_b = [&] { return static_cast<int32_t>(load32(entry() + kEntryRunB)); };

    store32(c, load32(kTableAddress));
    store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
    store32(pos, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(p)}));
    call_cdecl(*this, gva::Vec3Length, self, {call_cdecl(*this, gva::PlayerVec284Addr, self, {load32(p)})});
    fstp_f32(speed);

    // Phase 5: stay at the player's own position, scored by the opposing side's reach of it.
    if (call_cdecl(*this, gva::GetMatchPhase, self) == kPhaseStay) {
        call_cdecl(*this, gva::Vec3Copy, self, {load32(c) + kTarget, load32(pos)});
        store32(load32(c) + kKind, kKindStay);
        store32(load32(c) + kFlagBits, 0);
        call_cdecl(*this, gva::OpponentReachValue, self, {load32(pos), side()});
        fstp_f32(load32(c) + kScore);
        cpu.eax = load32(c);
        frame_leave();
        ret();
        return;
    }

    store32(flagged, call_cdecl(*this, gva::ObjTestFlags, self, {load32(p), kTimingFlag}) != 0 ? 1 : 0);
    call_cdecl(*this, gva::GetBallFC8, self);
    call_cdecl(*this, gva::GetBallFC4, self);
    fsubp(1);
    fstp_f32(v);

    // The run along the entry's direction: pos + direction x dist.
    auto run_along_direction = [&] {
        call_cdecl(*this, gva::Vec3AddScaled, self,
                   {load32(c) + kTarget, load32(pos), entry() + kEntryDirection, load32(dist)});
    };
    // dist = speed x (counter x delay), the counter and the delay multiplied as integers.
    auto counted_distance = [&](int32_t counter) {
        const uint32_t delay = call_cdecl(*this, gva::SideLevelDelay, self, {side()});
        store32(turns, static_cast<uint32_t>(counter) * delay);
        fild32(turns);
        fmul(loadf32(speed));
        fstp_f32(dist);
    };
    auto hold_less_one = [&] { return call_cdecl(*this, gva::SideLevelHold, self, {side()}) - 1; };

    if (call_cdecl(*this, gva::FindWatchedOpponent, self, {entry(), load32(side() + kSideOpponent)}) == 0) {
        bool run = false;
        if (load32(flagged) == 0) {
            run = counter_a() > 0;
        } else {
            store32(turns, call_cdecl(*this, gva::SideLevelDelay, self, {side()}));
            fild32(turns);
            run = fcomp(loadf32(v)) == kBelow;
        }
        if (run) {
            if (load32(flagged) == 0) {
                counted_distance(counter_a());
            } else {
                fld_f32(speed);
                fmul(loadf32(v));
                fstp_f32(dist);
            }
            run_along_direction();
            if (load32(flagged) != 0) {
                store32(load32(c) + kKind, kKindTimedRun);
                store32(load32(c) + kFlagBits, load32(kTaskFlagWords));
            } else {
                store32(load32(c) + kKind, kKindRun);
                store32(load32(c) + kFlagBits, 0);
            }
            store32(kind, load32(load32(c) + kKind));
            call_cdecl(*this, gva::RateLaneSafety, self, {entry(), side(), load32(c) + kTarget, load32(kind), 0});
            fstp_f32(load32(c) + kScore);
            call_cdecl(*this, gva::ScoreDirectionToAnchor, self,
                       {entry(), side(), entry() + kEntryDirection, load32(kind), load32(load32(c) + kScore)});
            fadd(loadf32(load32(c) + kScore));
            fstp_f32(load32(c) + kScore);
            store32(entry() + kEntryRunA, static_cast<uint32_t>(counter_a() - 1));
        } else {
            store32(c, call_cdecl(*this, gva::ProposeDirectionalRuns, self, {entry(), side()}));
            store32(entry() + kEntryRunA,
                    (load32(load32(c) + kFlagBits) & load32(kTaskFlagWords)) == 0 ? hold_less_one() : 0);
        }
        store32(entry() + kEntryRunB, 0);
        fld_f32(load32(c) + kScore);
        if (fcomp(K(kReportCap)) == kAbove) store32(load32(c) + kScore, kReportedBits);
    } else {
        if (load32(flagged) == 0 && counter_b() > 0) {
            // Run on with the kind-10 run.
            counted_distance(counter_b());
            run_along_direction();
            store32(load32(c) + kKind, kKindWatchedRun);
            store32(load32(c) + kFlagBits, 0);
            call_cdecl(*this, gva::ScoreCloseFlaggedPlayers, self,
                       {entry(), load32(side() + kSideOpponent), entry() + kEntryDirection, 0});
            fstp_f32(load32(c) + kScore);
            call_cdecl(*this, gva::ScoreDirectionVsWatchedPath, self,
                       {entry(), side(), entry() + kEntryDirection, load32(load32(c) + kScore)});
            fadd(loadf32(load32(c) + kScore));
            fstp_f32(load32(c) + kScore);
            store32(entry() + kEntryRunB, static_cast<uint32_t>(counter_b() - 1));
        } else {
            store32(c, call_cdecl(*this, gva::ProposeWatchedOpponentResponse, self, {entry(), side()}));
            store32(entry() + kEntryRunB, load32(flagged) != 0 ? 0 : hold_less_one());
        }
        store32(entry() + kEntryRunA, load32(entry() + kEntryRunB));
    }
    cpu.eax = load32(c);
    frame_leave();
    ret();
}
